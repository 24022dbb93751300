#pragma once
// The message rule of the message-passing kernels: what differs between them,
// a small struct that the sweep (sweep.h) calls at fixed points of a turn:
//
//   static constexpr bool weighted
//       whether incoming messages enter through factors the rule makes once
//       per turn (weigh) rather than as they stand
//   void weigh(Index slot, const double* in, std::int32_t e, Index sn, Index S)
//       makes the factor of the message `in` along e at place `slot` of the turn
//   const double* factor(Index slot, const double* in, Index S)
//       the factor at that place (`in` itself for an unweighted rule)
//   bool divides(std::int32_t e)
//       whether the message along the sending edge divides the product
//   void divide(double* product, Index slot, Index count, const double* in,
//               std::int32_t e, Index sn, Index S)
//       divides the product by it, once for each of the edge's `count` places
//   void message(const double* prod, const double* pot, Index S, Index sn,
//                Index sr, bool toFirst, std::int32_t e, double* out)
//       the new message before normalisation (combine below)
//   void believe(double* bel, const double* in, std::int32_t e, Index sn)
//       multiplies a belief by the message `in` along e
//   double liftFactor(const double* product, Index sn)
//       asked of a running product (sender's or belief's) after it starts
//       and after each factor: a power of two to multiply it by, or 1; the
//       driver multiplies and asks again until the answer is 1
//   void prefetch(std::int32_t e)
//       hints for what the rule reads of edge e beyond the driver's reads
//   static constexpr double relativeCost
//       (optional) about how many times max-product's time a turn takes
//   static constexpr bool damped; double* held;
//   void blend(double* value, const double* old, Index sr)
//       (optional, a damped rule) mixes a new normalised message with the
//       one it replaces before it is stored; held: sr doubles of the rule's
//       scratch for the old message of one formed in place
//   static Index scratchSize(Index maxState, Index degree)
//   Rule withScratch(double* work, Index maxState)
//       (only a rule with scratch of its own) a copy of the rule for one
//       thread, its scratch in work: scratchSize doubles, degree being the
//       most places of one node's incidence group
//
// PlainRule gives the parts of a rule whose messages enter as they stand:
// a rule derives from it and adds its message (and, where it rescales, lift).
// combine forms a message from a product and a table for every rule.
//
// Names (here and in sweep.h, stopRule.h, crew.h, sweepDriver.h): S is the row
// count of the message table (maxState, or the compiled state count K), sn the
// sender's states, sr the receiver's, `messages` the whole table, `out` one
// message in it, `value` a message being formed.
#include <cstdint>

#include "core/arrays.h"

namespace orvel::messages {

struct PlainRule {
  static constexpr bool weighted = false;
  void weigh(Index, const double*, std::int32_t, Index, Index) const noexcept {}
  const double* factor(Index, const double* in, Index) const noexcept { return in; }
  static constexpr bool divides(std::int32_t) noexcept { return false; }
  void divide(double*, Index, Index, const double*, std::int32_t, Index, Index) const noexcept {}
  void believe(double* __restrict bel, const double* __restrict in, std::int32_t,
               Index sn) const noexcept {
    for (Index s = 0; s < sn; ++s) bel[s] *= in[s];
  }
  void prefetch(std::int32_t) const noexcept {}
  static constexpr double liftFactor(const double*, Index) noexcept { return 1; }
};

// A running product rescaled as the rule asks (nothing for most rules: the
// loop then compiles away). The answer is a scalar, so that a product the
// compiler keeps in registers stays there.
template <class Rule>
[[gnu::always_inline]] inline void lift(const Rule& rule, double* __restrict v, Index sn) noexcept {
  for (double f = rule.liftFactor(v, sn); f != 1; f = rule.liftFactor(v, sn)) [[unlikely]] {
    for (Index s = 0; s < sn; ++s) v[s] *= f;
  }
}

// Whether the rule mixes each new message with the one it replaces.
template <class Rule>
constexpr bool isDamped() noexcept {
  if constexpr (requires { Rule::damped; })
    return Rule::damped;
  else
    return false;
}

// Candidate selection of max-product: a candidate replaces the entry only
// when strictly greater, so a NaN candidate never wins and a NaN first
// candidate stays.
inline double pickLarger(double entry, double candidate) noexcept {
  return entry < candidate ? candidate : entry;
}

// The new message before normalisation: entry s starts as the candidate of
// sender state t = 0, prod[0] * weigh(potential), and takes the candidates of
// t = 1, 2, ... in order through pick. Into the first end the receiver's state
// indexes the first axis of the edge's block (a column of it per sender state:
// independent lanes over s); into the second end the second axis (one column
// per receiver state, in turn).
template <class Pick, class Weigh>
[[gnu::always_inline]] inline void combine(const double* __restrict prod,
                                           const double* __restrict pot, Index S, Index sn,
                                           Index sr, bool toFirst, double* __restrict out,
                                           Pick pick, Weigh weigh) noexcept {
  if (toFirst) {
    for (Index s = 0; s < sr; ++s) out[s] = prod[0] * weigh(pot[s]);
    for (Index t = 1; t < sn; ++t) {
      const double p = prod[t];
      const double* __restrict column = pot + S * t;
      for (Index s = 0; s < sr; ++s) out[s] = pick(out[s], p * weigh(column[s]));
    }
  } else {
    for (Index s = 0; s < sr; ++s) {
      const double* __restrict column = pot + S * s;
      double entry = prod[0] * weigh(column[0]);
      for (Index t = 1; t < sn; ++t) entry = pick(entry, prod[t] * weigh(column[t]));
      out[s] = entry;
    }
  }
}

// The rule's new message, in vectors where asked and the rule has a vector
// form (Rule::messageWide<K>, same arguments, same bits; K as for sweep).
template <bool wide, Index K, class Rule>
[[gnu::always_inline]] inline void formMessage(const Rule& rule, const double* prod,
                                               const double* pot, Index S, Index sn, Index sr,
                                               bool toFirst, std::int32_t e, double* out) noexcept {
  if constexpr (wide &&
                requires { rule.template messageWide<K>(prod, pot, S, sn, sr, toFirst, e, out); })
    rule.template messageWide<K>(prod, pot, S, sn, sr, toFirst, e, out);
  else
    rule.message(prod, pot, S, sn, sr, toFirst, e, out);
}

// A turn's cost under the rule over max-product's (Rule::relativeCost where
// the rule says, else 1): what a barrier is weighed against.
template <class Rule>
constexpr double relativeCost() noexcept {
  if constexpr (requires { Rule::relativeCost; })
    return Rule::relativeCost;
  else
    return 1;
}

// The scratch of a rule's copy for one thread, and that copy (the rule itself
// when it has no scratch).
template <class Rule>
Index threadScratch(Index maxState, Index degree) noexcept {
  if constexpr (requires { Rule::scratchSize(maxState, degree); })
    return Rule::scratchSize(maxState, degree);
  else
    return 0;
}
template <class Rule>
Rule threadRule(const Rule& rule, double* work, Index maxState) noexcept {
  if constexpr (requires { rule.withScratch(work, maxState); })
    return rule.withScratch(work, maxState);
  else
    return rule;
}

}  // namespace orvel::messages
