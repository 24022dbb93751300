#pragma once
// What the table derivation, the vector kernels and the load-time check of
// core/vectorMath share: the table size and the log argument's reduction.
// Private to those three files.
#include <bit>
#include <cstdint>

namespace orvel::vectorMath::shared {

using u64 = std::uint64_t;

constexpr int kBits = 7;
constexpr int kN = 1 << kBits;  // table size of both exp and log

// The log argument is reduced as x = 2^k z with z in [kLogOff, 2 kLogOff),
// kLogOff = 0x1.69555p-1 (about 1/sqrt(2), so that log z has no cancellation
// near x = 1); the top 7 mantissa bits of z - kLogOff pick the subinterval.
constexpr u64 kLogOff = 0x3fe6955500000000;

inline u64 bitsOf(double d) { return std::bit_cast<u64>(d); }
inline double fromBits(u64 b) { return std::bit_cast<double>(b); }

}  // namespace orvel::vectorMath::shared
