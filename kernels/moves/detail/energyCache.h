#pragma once
// Energies -log(p) of potentials, remembered for the values met so far. Model
// tables hold few distinct values (a Potts table repeated per edge holds two),
// so most entries are looked up in a small direct-mapped table instead of
// taking a logarithm; the bits are those of -std::log(p) either way.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvel::detail {

class EnergyCache {
 public:
  EnergyCache() noexcept {
    // Keys start as the bits of a NaN, which no potential met is compared
    // equal to: a NaN input is simply recomputed.
    const double nan = NAN;
    std::memcpy(&empty_, &nan, sizeof empty_);
    for (auto& key : keys_) key = empty_;
  }

  double operator()(double p) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    const unsigned at = slot(bits);
    if (keys_[at] != bits || bits == empty_) {
      keys_[at] = bits;
      values_[at] = -std::log(p);
    }
    return values_[at];
  }

 private:
  static constexpr int bits_ = 8;
  static unsigned slot(std::uint64_t bits) noexcept {
    bits ^= bits >> 29;
    bits *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<unsigned>(bits >> (64 - bits_));
  }
  std::uint64_t empty_;
  std::uint64_t keys_[1 << bits_];
  double values_[1 << bits_];
};

}  // namespace orvel::detail
