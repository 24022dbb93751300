#pragma once
// What the two tree-reweighted rules (max-product and sum-product) share: a
// node's incoming messages stay fixed during its own turn, so each weighted
// factor pow(message, w) is taken once per turn (weigh) and shared by all its
// outgoing messages; the dividing factor pow(message, 1 - w) is the weighted
// factor itself when 1 - w equals w, and nothing when w is 1; the beliefs take
// the same powers; and small edge tables have their powers taken as arrays.
#include <cstdint>

#include "core/arrays.h"
#include "core/vectorMath.h"

namespace orvel::messages {

// Tables of up to this many states have the powers of an edge potential's
// entries taken as arrays (core/vectorMath.h), on the stack: faster than the
// max-product form's bounded maximisation with its fewer scalar powers (see
// bench/bench_messages.cpp); larger tables keep to entry-by-entry powers.
constexpr Index arrayStates = 16;

// The powers pow(pot, exponent) of the entries a message's candidates read,
// into block (arrayStates^2 doubles, laid out as pot): the whole table when
// every state is used. For S <= arrayStates.
[[gnu::always_inline]] inline void poweredBlock(const double* pot, double exponent, Index S,
                                                Index sn, Index sr, bool toFirst,
                                                double* block) noexcept {
  if (sn == S && sr == S) {
    powArray(pot, exponent, block, S * S);
  } else if (toFirst) {
    for (Index t = 0; t < sn; ++t) powArray(pot + S * t, exponent, block + S * t, sr);
  } else {
    for (Index s = 0; s < sr; ++s) powArray(pot + S * s, exponent, block + S * s, sn);
  }
}

// factors: one column of S doubles per place of the longest group; divisor:
// S doubles (free again once a turn's divisions are done, and while the
// beliefs are formed).
struct TreeWeighting {
  const double* edgeWeights;
  double* factors;
  double* divisor;

  static constexpr bool weighted = true;
  [[gnu::always_inline]] void weigh(Index slot, const double* in, std::int32_t e, Index sn,
                                    Index S) const noexcept {
    powArray(in, edgeWeights[e], factors + S * slot, sn);
  }
  const double* factor(Index slot, const double*, Index S) const noexcept {
    return factors + S * slot;
  }
  bool divides(std::int32_t e) const noexcept { return 1 - edgeWeights[e] != 0; }
  [[gnu::always_inline]] void divide(double* product, Index slot, Index count, const double* in,
                                     std::int32_t e, Index sn, Index S) const noexcept {
    const double w = edgeWeights[e];
    const double divExponent = 1 - w;
    const double* div = factors + S * slot;
    if (divExponent != w) {
      powArray(in, divExponent, divisor, sn);
      div = divisor;
    }
    for (Index j = 0; j < count; ++j) {  // each place of a self-loop divides
      for (Index s = 0; s < sn; ++s) product[s] = product[s] / div[s];
    }
  }
  void believe(double* bel, const double* in, std::int32_t e, Index sn) const noexcept {
    powArray(in, edgeWeights[e], divisor, sn);
    for (Index s = 0; s < sn; ++s) bel[s] = bel[s] * divisor[s];
  }
  void prefetch(std::int32_t e) const noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(edgeWeights + e);
#else
    (void)e;
#endif
  }
  // work: the divisor, then a factor column per place.
  static Index scratchSize(Index maxState, Index degree) noexcept {
    return (1 + degree) * maxState;
  }
  TreeWeighting withScratch(double* work, Index maxState) const noexcept {
    return {edgeWeights, work + maxState, work};
  }
};

}  // namespace orvel::messages
