// The tables of the vector paths, derived at load time in exact fixed-point
// arithmetic rather than written out as literals, so that each entry can be
// read off from its definition.
#include <array>
#include <bit>
#include <cmath>

#include "core/vectorMath.h"
#include "core/vectorMathShared.h"

namespace orvel {
namespace vectorMath {
namespace {

using namespace shared;
using u128 = unsigned __int128;

// ---------------------------------------------------------------------------
// Tables, derived in 256-bit fixed point (value = w / 2^192, w[3] the integer
// part): far more bits than a correctly rounded double entry needs.

struct Fixed {
  std::array<u64, 4> w{};
};
constexpr int kFracBits = 192;

Fixed fixedInt(u64 v) {
  Fixed f;
  f.w[3] = v;
  return f;
}

bool isZero(const Fixed& a) { return (a.w[0] | a.w[1] | a.w[2] | a.w[3]) == 0; }

bool less(const Fixed& a, const Fixed& b) {
  for (int k = 3; k >= 0; --k)
    if (a.w[k] != b.w[k]) return a.w[k] < b.w[k];
  return false;
}

Fixed add(const Fixed& a, const Fixed& b) {
  Fixed s;
  u64 carry = 0;
  for (int k = 0; k < 4; ++k) {
    const u128 t = u128{a.w[k]} + b.w[k] + carry;
    s.w[k] = static_cast<u64>(t);
    carry = static_cast<u64>(t >> 64);
  }
  return s;
}

// |a - b|, and whether a < b.
Fixed absDiff(const Fixed& a, const Fixed& b, bool& negative) {
  negative = less(a, b);
  const Fixed& hi = negative ? b : a;
  const Fixed& lo = negative ? a : b;
  Fixed d;
  u64 borrow = 0;
  for (int k = 0; k < 4; ++k) {
    const u128 t = u128{hi.w[k]} - lo.w[k] - borrow;
    d.w[k] = static_cast<u64>(t);
    borrow = (t >> 64) != 0 ? 1 : 0;
  }
  return d;
}

Fixed mulSmall(const Fixed& a, u64 m) {
  Fixed p;
  u64 carry = 0;
  for (int k = 0; k < 4; ++k) {
    const u128 t = u128{a.w[k]} * m + carry;
    p.w[k] = static_cast<u64>(t);
    carry = static_cast<u64>(t >> 64);
  }
  return p;
}

// a / d, truncated.
Fixed divSmall(const Fixed& a, u64 d) {
  Fixed q;
  u64 rem = 0;
  for (int k = 3; k >= 0; --k) {
    const u128 cur = (u128{rem} << 64) | a.w[k];
    q.w[k] = static_cast<u64>(cur / d);
    rem = static_cast<u64>(cur % d);
  }
  return q;
}

// a * b, truncated (the product below 2^64).
Fixed mul(const Fixed& a, const Fixed& b) {
  std::array<u64, 8> p{};
  for (int i = 0; i < 4; ++i) {
    u64 carry = 0;
    for (int j = 0; j < 4; ++j) {
      const u128 t = u128{a.w[i]} * b.w[j] + p[i + j] + carry;
      p[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    p[i + 4] = carry;
  }
  Fixed r;
  for (int k = 0; k < 4; ++k) r.w[k] = p[k + 3];  // drop 192 fraction bits
  return r;
}

int bitAt(const Fixed& a, int b) { return b < 0 ? 0 : static_cast<int>((a.w[b / 64] >> (b % 64)) & 1); }

// The double nearest to a (ties to even), negated if `negative`; +0 for 0.
double toDouble(const Fixed& a, bool negative) {
  int top = -1;
  for (int k = 3; k >= 0 && top < 0; --k)
    if (a.w[k] != 0) top = 64 * k + 63 - std::countl_zero(a.w[k]);
  if (top < 0) return 0.0;
  u64 m = 0;
  for (int b = top; b > top - 53; --b) m = (m << 1) | static_cast<u64>(bitAt(a, b));
  const int roundBit = top - 53;
  if (bitAt(a, roundBit) != 0) {
    bool sticky = false;
    for (int b = roundBit - 1; b >= 0 && !sticky; --b) sticky = bitAt(a, b) != 0;
    if (sticky || (m & 1) != 0) ++m;
  }
  const double v = std::ldexp(static_cast<double>(m), top - 52 - kFracBits);
  return negative ? -v : v;
}

// d >= 0 exactly, for d a multiple of 2^-192 below 2^64.
Fixed fromDouble(double d) {
  Fixed f;
  if (d == 0) return f;
  int e = 0;
  const double frac = std::frexp(d, &e);
  const auto m = static_cast<u64>(std::ldexp(frac, 53));
  const int pos = e - 53 + kFracBits;  // bit position of m's lowest bit
  f.w[pos / 64] = m << (pos % 64);
  if (pos % 64 != 0 && pos / 64 + 1 < 4) f.w[pos / 64 + 1] = m >> (64 - pos % 64);
  return f;
}

// atanh(a/b) = sum over k of (a/b)^(2k+1) / (2k+1), for small integers a < b.
Fixed atanhRatio(u64 a, u64 b) {
  Fixed sum, power = divSmall(fixedInt(a), b);
  for (u64 k = 0; !isZero(power); ++k) {
    sum = add(sum, divSmall(power, 2 * k + 1));
    power = divSmall(mulSmall(power, a * a), b * b);
  }
  return sum;
}


// The exp table: 2^(i/N) = exp(i ln2 / N), summed as a series; scale is its
// nearest double and tail = 2^(i/N) / scale - 1 rounded to nearest, so that
// scale + scale * tail carries about 106 bits of 2^(i/N). The table stores
// bits(scale) - (i << 45) so that adding k << 45 for k = i + N * e (the
// exponent e lands in the exponent field) gives the bits of 2^(k/N).
void deriveExpTable(Tables& t) {
  const Fixed ln2 = mulSmall(atanhRatio(1, 3), 2);  // ln 2 = 2 atanh(1/3)
  for (u64 i = 0; i < kN; ++i) {
    const Fixed x = divSmall(mulSmall(ln2, i), kN);
    Fixed sum = fixedInt(1), term = fixedInt(1);
    for (u64 k = 1; !isZero(term); ++k) {
      term = divSmall(mul(term, x), k);
      sum = add(sum, term);
    }
    const double scale = toDouble(sum, false);
    bool below = false;
    const Fixed rest = absDiff(sum, fromDouble(scale), below);
    // rest / scale, with scale = m * 2^-52 for its 53-bit significand m.
    const u64 m = (bitsOf(scale) & ((u64{1} << 52) - 1)) | (u64{1} << 52);
    t.exp[i][0] = bitsOf(toDouble(divSmall(mulSmall(rest, u64{1} << 52), m), below));
    t.exp[i][1] = bitsOf(scale) - (i << (52 - kBits));
  }
}


// The log table: for subinterval i, c near its centre with 1/c a multiple of
// 1/N (1/(2N) above 1) so that z/c - 1 is exact in one fused multiply-add;
// log(c) split into logC, rounded to a multiple of 2^-43 so that
// k ln2hi + logC is exact, and logCTail, the rest rounded to nearest.
void deriveLogTable(Tables& t) {
  for (u64 i = 0; i < kN; ++i) {
    const double lo = fromBits(kLogOff + (i << (52 - kBits)));
    const double hi = fromBits(kLogOff + ((i + 1) << (52 - kBits)));
    const double centre = (lo + hi) / 2;
    const double denominator = centre < 1 ? kN : 2 * kN;
    const double invC = std::nearbyint(denominator / centre) / denominator;
    t.log[i][0] = invC;
    // log(c) = log(D / j) = 2 atanh((D - j) / (D + j)) with 1/c = j / D.
    const auto D = static_cast<u64>(denominator);
    const auto j = static_cast<u64>(invC * denominator);
    const bool negative = j > D;
    const Fixed logMagnitude = mulSmall(atanhRatio(negative ? j - D : D - j, D + j), 2);
    // Round to a multiple of 2^-43: bits 149 and up of the 192-bit fraction.
    Fixed half;
    half.w[2] = u64{1} << 20;  // 2^-44
    const u64 n = add(logMagnitude, half).w[2] >> 21;
    const double logC = std::ldexp(static_cast<double>(n), -43);
    bool below = false;
    const Fixed rest = absDiff(logMagnitude, fromDouble(logC), below);
    t.log[i][2] = negative ? -logC : logC;
    t.log[i][3] = toDouble(rest, below != negative);
  }
}

}  // namespace

Tables shared::deriveTables() {
  Tables t{};
  deriveExpTable(t);
  deriveLogTable(t);
  return t;
}

}  // namespace vectorMath
}  // namespace orvel
