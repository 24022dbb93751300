#pragma once
// What the parts of core/vectorMath share: the table size, the log
// argument's reduction, and the functions one part gives another (the
// derivation of the tables, the vector kernels). Private to those files.
#include <bit>
#include <cstdint>

#include "core/vectorMath.h"

// The vector kernels' target: the functions carry it, so no file needs flags
// of its own, and they run only where the load-time check chose them.
#define ORVEL_VECTOR_TARGET __attribute__((target("avx2,fma")))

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

// The tables, derived in exact arithmetic (vectorMathTables.cpp).
Tables deriveTables();

// The vector paths over the tables t (vectorMathAvx2.cpp).
ORVEL_VECTOR_TARGET void expVector(const double* x, double* out, Index n, const Tables& t) noexcept;
ORVEL_VECTOR_TARGET void powVector(const double* x, double y, double* out, Index n,
                                   const Tables& t) noexcept;

}  // namespace orvel::vectorMath::shared
