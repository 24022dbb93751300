// The vector paths, under AVX2 and FMA (ORVEL_VECTOR_TARGET), used only where
// the load-time check (vectorMathCheck.cpp) chose them.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/vectorMath.h"
#include "core/vectorMathShared.h"

// The vector paths transcribe, four lanes at a time, the scalar exp and pow of
// the host's C library as it runs them on a CPU with FMA: the table-driven
// algorithm with N = 128 entries of 2^(i/N), a degree-5 polynomial for
// exp(r) - 1 on |r| <= ln2/(2N), and (for pow) a 128-entry table of log(c)
// with a degree-8 polynomial for log1p and the result carried in two parts.
// Every multiply-add that the library's FMA build fuses is one fused
// intrinsic here, every other operation one rounded operation, in the same
// order, so each regular lane has the library's bits. Lanes that take one of
// the library's special-case branches (|x| large, NaN, Inf, x <= 0, ...) are
// the scalar function itself. The whole path is used only after it agrees
// with the scalar function on a fixed set of inputs (vectorMathCheck.cpp).

namespace orvel {
namespace vectorMath {
namespace {

using namespace shared;

// Constants of the algorithm: the values the library uses, which identical
// results require (the polynomials are its minimax fits; the rest follow from
// the table size and the exactness each step needs).

// N / ln2 rounded: z = x N / ln2 picks k = round(z).
constexpr double kInvLn2N = 0x1.71547652b82fep7;
// 1.5 * 2^52: z + kShift rounds z to an integer held in the low mantissa bits.
constexpr double kShift = 0x1.8p52;
// -ln2 / N in two parts; the high part ends in 17 zero bits, so that k * hi
// is exact for every |k| < 2^17 (|x| < 1024).
constexpr double kNegLn2HiN = -0x1.62e42fefa0000p-8;
constexpr double kNegLn2LoN = -0x1.cf79abc9e3b3ap-47;
// exp(r) - 1 - r ~= r^2 (C2 + r C3) + r^4 (C4 + r C5) on |r| <= ln2/256
// (near 1/2, 1/6, 1/24, 1/120).
constexpr double kExpC2 = 0x1.ffffffffffdbdp-2;
constexpr double kExpC3 = 0x1.555555555543cp-3;
constexpr double kExpC4 = 0x1.55555cf172b91p-5;
constexpr double kExpC5 = 0x1.1111167a4d017p-7;
// ln2 in two parts for log: hi is a multiple of 2^-43 with 42 significant
// bits, so that k * hi + logC is exact for every exponent |k| <= 1074.
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
// log1p(r) - r ~= A0 r^2 + A0 r^3 (A1 + r A2 + A0 r^2 (A3 + r A4 + A0 r^2 (A5 + r A6)))
// with A0 = -1/2 exactly: A1..A6 are the minimax coefficients of r^3..r^8
// (near 1/3, -1/4, 1/5, ...) divided by the powers of -1/2 they are
// multiplied by.
constexpr double kLogA0 = -0x1p-1;
constexpr double kLogA1 = -0x1.5555555555560p-1;
constexpr double kLogA2 = 0x1.0000000000006p-1;
constexpr double kLogA3 = 0x1.999999959554ep-1;
constexpr double kLogA4 = -0x1.555555529a47ap-1;
constexpr double kLogA5 = -0x1.2495b9b4845e9p+0;
constexpr double kLogA6 = 0x1.0002b8b263fc3p+0;

// The scalar exp computes in its main branch only |x| in [2^-54, 512)
// (exponent field in [0x3c9, 0x408)); below, it returns 1 + x.
constexpr long long kTinyTop = 0x3c9, kLargeTop = 0x408;
// pow's main branch: x positive, normal and finite (top 12 bits, sign
// included, in [1, 0x7ff)) and |y| in [2^-65, 2^63) (exponent field of y in
// [0x3be, 0x43e)).
constexpr u64 kPowSmallY = 0x3be, kPowLargeY = 0x43e;

ORVEL_VECTOR_TARGET inline __m256d splat(double v) { return _mm256_set1_pd(v); }
ORVEL_VECTOR_TARGET inline __m256i splat64(long long v) { return _mm256_set1_epi64x(v); }

ORVEL_VECTOR_TARGET inline __m256i exponentField(__m256d v) {
  return _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(v), 52), splat64(0x7ff));
}

// exp(x + xTail) as the library's main branch computes it (xTail: pow's low
// part, added to the reduced argument).
template <bool withTail>
ORVEL_VECTOR_TARGET inline __m256d expMain(__m256d x, __m256d xTail, const Tables& t) {
  __m256d kd = _mm256_fmadd_pd(x, splat(kInvLn2N), splat(kShift));
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, splat(kShift));
  __m256d r = _mm256_fmadd_pd(kd, splat(kNegLn2HiN), x);
  r = _mm256_fmadd_pd(kd, splat(kNegLn2LoN), r);
  if constexpr (withTail) r = _mm256_add_pd(r, xTail);
  // The entries of the four lanes: two 16-byte loads in each half, then
  // split into tails and scale bits.
  const __m256i indexV = _mm256_and_si256(ki, splat64(kN - 1));
  const long long index[4] = {_mm256_extract_epi64(indexV, 0), _mm256_extract_epi64(indexV, 1),
                              _mm256_extract_epi64(indexV, 2), _mm256_extract_epi64(indexV, 3)};
  const auto entry = [&t](long long i) ORVEL_VECTOR_TARGET {
    return _mm_load_pd(reinterpret_cast<const double*>(t.exp[i]));
  };
  const __m256d lanes02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(entry(index[0])), entry(index[2]), 1);
  const __m256d lanes13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(entry(index[1])), entry(index[3]), 1);
  const __m256d tail = _mm256_unpacklo_pd(lanes02, lanes13);
  const __m256i scaleBits = _mm256_add_epi64(_mm256_castpd_si256(_mm256_unpackhi_pd(lanes02, lanes13)),
                                             _mm256_slli_epi64(ki, 52 - kBits));
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d p23 = _mm256_fmadd_pd(r, splat(kExpC3), splat(kExpC2));
  const __m256d p45 = _mm256_fmadd_pd(r, splat(kExpC5), splat(kExpC4));
  const __m256d low = _mm256_fmadd_pd(p23, r2, _mm256_add_pd(r, tail));
  const __m256d tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), p45, low);
  const __m256d scale = _mm256_castsi256_pd(scaleBits);
  return _mm256_fmadd_pd(scale, tmp, scale);
}

// exp's result for x where the main branch or the tiny branch applies; the
// mask of those lanes in *regular.
template <bool withTail>
ORVEL_VECTOR_TARGET inline __m256d expRegular(__m256d x, __m256d xTail, const Tables& t,
                                              __m256i* regular) {
  const __m256i top = exponentField(x);
  const __m256i tiny = _mm256_cmpgt_epi64(splat64(kTinyTop), top);
  *regular = _mm256_cmpgt_epi64(splat64(kLargeTop), top);
  return _mm256_blendv_pd(expMain<withTail>(x, xTail, t), _mm256_add_pd(splat(1.0), x),
                          _mm256_castsi256_pd(tiny));
}

// Stores y, with the lanes outside `regular` replaced by scalar(x).
template <typename Scalar>
ORVEL_VECTOR_TARGET inline void storeLanes(double* out, __m256d y, __m256i regular, __m256d x,
                                           Scalar scalar) {
  const int lanes = _mm256_movemask_pd(_mm256_castsi256_pd(regular));
  if (lanes == 0xf) {
    _mm256_storeu_pd(out, y);
    return;
  }
  alignas(32) double in[4], res[4];
  _mm256_store_pd(in, x);
  _mm256_store_pd(res, y);
  for (int j = 0; j < 4; ++j)
    if (((lanes >> j) & 1) == 0) res[j] = scalar(in[j]);
  std::memcpy(out, res, sizeof res);
}

// out = f(x) over the array: vector(v, &regular) gives four lanes and the
// mask of those it computed, scalar(x) the others and the last n % 4
// elements (fewer calls than a padded block costs).
template <typename Vector, typename Scalar>
ORVEL_VECTOR_TARGET inline void forBlocks(const double* x, double* out, Index n, Vector vector,
                                          Scalar scalar) {
  Index k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d v = _mm256_loadu_pd(x + k);
    __m256i regular;
    const __m256d y = vector(v, &regular);
    storeLanes(out + k, y, regular, v, scalar);
  }
  for (; k < n; ++k) out[k] = scalar(x[k]);
}

}  // namespace

ORVEL_VECTOR_TARGET void shared::expVector(const double* x, double* out, Index n,
                                           const Tables& t) noexcept {
  forBlocks(
      x, out, n,
      [&t](__m256d v, __m256i* regular) ORVEL_VECTOR_TARGET { return expRegular<false>(v, v, t, regular); },
      [](double a) { return std::exp(a); });
}

namespace {

// log(x) in two parts (hi + tail) as the library's pow computes it for x
// positive, normal and finite.
ORVEL_VECTOR_TARGET inline __m256d logTwoPart(__m256d x, const Tables& t, __m256d* tailOut) {
  const __m256i ix = _mm256_castpd_si256(x);
  const __m256i tmp = _mm256_sub_epi64(ix, splat64(static_cast<long long>(kLogOff)));
  const __m256i i = _mm256_and_si256(_mm256_srli_epi64(tmp, 52 - kBits), splat64(kN - 1));
  // k = tmp >> 52 (arithmetic): the top 12 bits sign-extended, made a double
  // exactly by adding it to the bits of kShift.
  const __m256i k12 = _mm256_srli_epi64(tmp, 52);
  const __m256i k = _mm256_sub_epi64(_mm256_xor_si256(k12, splat64(0x800)), splat64(0x800));
  const __m256d kd = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_add_epi64(k, _mm256_castpd_si256(splat(kShift)))), splat(kShift));
  const __m256d z = _mm256_castsi256_pd(
      _mm256_sub_epi64(ix, _mm256_and_si256(tmp, splat64(static_cast<long long>(0xfffULL << 52)))));
  // The four lanes' entries {1/c, 0, logC, logCTail}, transposed.
  const long long index[4] = {_mm256_extract_epi64(i, 0), _mm256_extract_epi64(i, 1),
                              _mm256_extract_epi64(i, 2), _mm256_extract_epi64(i, 3)};
  const __m256d e0 = _mm256_load_pd(t.log[index[0]]), e1 = _mm256_load_pd(t.log[index[1]]);
  const __m256d e2 = _mm256_load_pd(t.log[index[2]]), e3 = _mm256_load_pd(t.log[index[3]]);
  const __m256d lo01 = _mm256_unpacklo_pd(e0, e1), lo23 = _mm256_unpacklo_pd(e2, e3);
  const __m256d hi01 = _mm256_unpackhi_pd(e0, e1), hi23 = _mm256_unpackhi_pd(e2, e3);
  const __m256d invC = _mm256_permute2f128_pd(lo01, lo23, 0x20);
  const __m256d logC = _mm256_permute2f128_pd(lo01, lo23, 0x31);
  const __m256d logCTail = _mm256_permute2f128_pd(hi01, hi23, 0x31);

  const __m256d r = _mm256_fmadd_pd(z, invC, splat(-1.0));
  const __m256d t1 = _mm256_fmadd_pd(kd, splat(kLn2Hi), logC);
  const __m256d lo1 = _mm256_fmadd_pd(kd, splat(kLn2Lo), logCTail);
  const __m256d t2 = _mm256_add_pd(r, t1);
  const __m256d lo2 = _mm256_add_pd(_mm256_sub_pd(t1, t2), r);
  const __m256d ar = _mm256_mul_pd(r, splat(kLogA0));
  const __m256d ar2 = _mm256_mul_pd(r, ar);
  const __m256d ar3 = _mm256_mul_pd(r, ar2);
  const __m256d hi = _mm256_add_pd(t2, ar2);
  const __m256d lo3 = _mm256_fmsub_pd(ar, r, ar2);
  const __m256d lo4 = _mm256_add_pd(_mm256_sub_pd(t2, hi), ar2);
  const __m256d p12 = _mm256_fmadd_pd(r, splat(kLogA2), splat(kLogA1));
  const __m256d p34 = _mm256_fmadd_pd(r, splat(kLogA4), splat(kLogA3));
  const __m256d p56 = _mm256_fmadd_pd(r, splat(kLogA6), splat(kLogA5));
  const __m256d q = _mm256_fmadd_pd(p56, ar2, p34);
  const __m256d s = _mm256_fmadd_pd(ar2, q, p12);
  const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(lo1, lo2), lo3), lo4);
  const __m256d lo = _mm256_fmadd_pd(ar3, s, sum);
  const __m256d y = _mm256_add_pd(hi, lo);
  *tailOut = _mm256_add_pd(_mm256_sub_pd(hi, y), lo);
  return y;
}

bool powYRegular(double y) {
  const u64 top = (bitsOf(y) >> 52) & 0x7ff;
  return top - kPowSmallY < kPowLargeY - kPowSmallY;
}

// pow over `blocks` whole blocks of 4 (at most kPowChunk / 4) in two passes:
// log(x) * y for all of them, then exp. Each pass's chain of dependent
// operations is half as long as the whole, so more blocks are in flight in
// the processor at once.
constexpr Index kPowChunk = 256;

ORVEL_VECTOR_TARGET void powBlocks(const double* x, double y, double* out, Index blocks,
                                   const Tables& t) {
  alignas(32) double eHi[kPowChunk], eLo[kPowChunk];
  alignas(32) long long xRegular[kPowChunk];
  const __m256d vy = splat(y);
  for (Index b = 0; b < blocks; ++b) {
    const __m256d v = _mm256_loadu_pd(x + 4 * b);
    const __m256i topX = _mm256_srli_epi64(_mm256_castpd_si256(v), 52);
    _mm256_store_si256(reinterpret_cast<__m256i*>(xRegular + 4 * b),
                       _mm256_and_si256(_mm256_cmpgt_epi64(topX, splat64(0)),
                                        _mm256_cmpgt_epi64(splat64(0x7ff), topX)));
    __m256d logTail;
    const __m256d logHi = logTwoPart(v, t, &logTail);
    const __m256d hi = _mm256_mul_pd(vy, logHi);
    _mm256_store_pd(eHi + 4 * b, hi);
    _mm256_store_pd(eLo + 4 * b, _mm256_fmadd_pd(vy, logTail, _mm256_fmsub_pd(logHi, vy, hi)));
  }
  for (Index b = 0; b < blocks; ++b) {
    __m256i expRegularLanes;
    const __m256d r = expRegular<true>(_mm256_load_pd(eHi + 4 * b), _mm256_load_pd(eLo + 4 * b), t,
                                       &expRegularLanes);
    const __m256i regular = _mm256_and_si256(
        expRegularLanes, _mm256_load_si256(reinterpret_cast<const __m256i*>(xRegular + 4 * b)));
    storeLanes(out + 4 * b, r, regular, _mm256_loadu_pd(x + 4 * b),
               [y](double a) { return std::pow(a, y); });
  }
}

}  // namespace

ORVEL_VECTOR_TARGET void shared::powVector(const double* x, double y, double* out, Index n,
                                           const Tables& t) noexcept {
  if (!powYRegular(y)) {
    for (Index k = 0; k < n; ++k) out[k] = std::pow(x[k], y);
    return;
  }
  const Index whole = n / 4 * 4;
  for (Index k = 0; k < whole; k += kPowChunk)
    powBlocks(x + k, y, out + k, std::min(kPowChunk, whole - k) / 4, t);
  for (Index k = whole; k < n; ++k) out[k] = std::pow(x[k], y);
}

}  // namespace vectorMath
}  // namespace orvel
