#include "kernels/messages/treeReweightedMaxProduct.h"

#include <cmath>

#include "core/vectorMath.h"

#include "kernels/messages/detail/sweepDriver.h"
#include "kernels/messages/detail/treeWeighting.h"

namespace orvel {
namespace {

using messages::Tables;

// pow(x, exponent) of an edge potential. C's pow returns exactly 1 for a base
// of 1 and any exponent but a signalling NaN, so the call is skipped there:
// Potts tables are mostly 1s.
[[gnu::always_inline]] inline double power(double x, double exponent) {
  return x == 1 && exponent == exponent ? 1.0 : std::pow(x, exponent);
}

// The maximisation for a sender with many states, the plain one's results
// with fewer powers. With U(s) = pow(max over t of |pot(t, s)|, exponent) *
// (1 + 2^-40), every pow(pot(t, s), exponent) is at most U(s): pow grows with
// |x| for a positive exponent, and the computed powers lie far within 2^-40 of
// the exact ones. So for prod(t) >= 0 the candidate of t is at most prod(t) *
// U(s), and when that is <= the largest candidate formed so far (> 0), t
// cannot raise the maximum, and if it equals it, it has the maximum's bits.
// The sender states are tried by descending product, so the first such t ends
// the entry. NaN candidates never win, so their states are not tried; t = 0
// is always formed, and a NaN there ends the entry. A maximum of 0 or below
// is formed again in the plain order, whose first occurrence decides the sign
// of a zero. order: sn - 1 doubles of scratch, which hold the tried states
// (small integers, exact). Returns false, having written nothing, when a
// product is negative. senderFirst: the sender is the edge's first end, so
// its state indexes the first axis of pot.
template <bool senderFirst>
bool maximiseBounded(const double* prod, const double* pot, Index S, Index sn, Index sr,
                     double exponent, double* out, double* order) {
  const Index tStride = senderFirst ? 1 : S;
  const Index sStride = senderFirst ? S : 1;
  if (prod[0] < 0) return false;
  Index count = 0;
  for (Index t = 1; t < sn; ++t) {
    const double p = prod[t];
    if (p < 0) return false;
    if (p != p) continue;
    Index j = count++;
    for (; j > 0 && prod[static_cast<Index>(order[j - 1])] < p; --j) order[j] = order[j - 1];
    order[j] = static_cast<double>(t);
  }
  for (Index s = 0; s < sr; ++s) {
    const double* col = pot + s * sStride;
    double entry = prod[0] * power(col[0], exponent);
    if (entry != entry) {
      out[s] = entry;
      continue;
    }
    double top = 0;
    for (Index t = 0; t < sn; ++t) top = std::fmax(top, std::fabs(col[t * tStride]));
    const double bound = power(top, exponent) * (1 + 0x1p-40);
    const bool usable = bound >= 0x1p-900;  // false for NaN
    for (Index i = 0; i < count; ++i) {
      const Index t = static_cast<Index>(order[i]);
      if (usable && entry > 0 && prod[t] * bound <= entry) break;
      const double candidate = prod[t] * power(col[t * tStride], exponent);
      entry = entry < candidate ? candidate : entry;
    }
    if (!(entry > 0)) {
      entry = prod[0] * power(col[0], exponent);
      for (Index t = 1; t < sn; ++t) {
        const double candidate = prod[t] * power(col[t * tStride], exponent);
        entry = entry < candidate ? candidate : entry;
      }
    }
    out[s] = entry;
  }
  return true;
}

// Below this many sender states the bound costs more powers than it saves.
constexpr Index boundFrom = 6;

using messages::arrayStates;

// Tree-reweighted max-product. A node's incoming messages stay fixed during
// its own turn, so each weighted factor pow(message, w) is taken once per turn
// (weigh) and shared by all its outgoing messages; the dividing factor
// pow(message, 1 - w) is the weighted factor itself when 1 - w equals w, and
// nothing when w is 1 (pow(x, 0) is 1 for every x but a signalling NaN, which
// no message is, and x / 1 is x).
// factors: one column of S doubles per place of the longest group;
// divisor: S doubles, also the bounded maximisation's order scratch (the
// divisor is used up before the maximisation).
struct TreeReweightedRule : messages::TreeWeighting {
  // Its powers make a turn several times dearer than max-product's
  // (bench_messages; bench/README.md gives the measured range).
  static constexpr double relativeCost = 10;
  [[gnu::always_inline]] void message(const double* prod, const double* pot, Index S, Index sn,
                                      Index sr, bool toFirst, std::int32_t e,
                                      double* out) const noexcept {
    messageOf<0, false>(prod, pot, S, sn, sr, toFirst, e, out);
  }
  template <Index K>
  [[gnu::always_inline]] void messageWide(const double* prod, const double* pot, Index S,
                                          Index sn, Index sr, bool toFirst, std::int32_t e,
                                          double* out) const noexcept {
    messageOf<K, true>(prod, pot, S, sn, sr, toFirst, e, out);
  }
  // wide: the maximisation over the array powers in vectors
  // (vectorMessages.h) where the message has enough entries.
  template <Index K, bool wide>
  [[gnu::always_inline]] void messageOf(const double* prod, const double* pot, Index S,
                                        Index sn, Index sr, bool toFirst, std::int32_t e,
                                        double* out) const noexcept {
    const double exponent = 1 / edgeWeights[e];
    if (S <= arrayStates) {
      // The powers of the entries the candidates read, as arrays (the whole
      // block when every state is used), then the maximisation over them:
      // the same products of the same values.
      double block[arrayStates * arrayStates];
      messages::poweredBlock(pot, exponent, S, sn, sr, toFirst, block);
      if (wide && sr >= messages::wideFrom)
        messages::combineWide<K>(prod, block, S, sn, sr, toFirst, out,
                                 messages::PickLargerWide{});
      else
        messages::combine(prod, block, S, sn, sr, toFirst, out, messages::pickLarger,
                          [](double p) { return p; });
      return;
    }
    if (sn >= boundFrom && exponent > 0 &&
        (toFirst ? maximiseBounded<false>(prod, pot, S, sn, sr, exponent, out, divisor)
                 : maximiseBounded<true>(prod, pot, S, sn, sr, exponent, out, divisor)))
      return;
    messages::combine(prod, pot, S, sn, sr, toFirst, out, messages::pickLarger,
                      [exponent](double p) { return power(p, exponent); });
  }
  static constexpr double liftFactor(const double*, Index) noexcept { return 1; }
  TreeReweightedRule withScratch(double* work, Index maxState) const noexcept {
    return {TreeWeighting::withScratch(work, maxState)};
  }
};

}  // namespace

std::int32_t longestGroup(const std::int32_t* V, std::int32_t nNodes) noexcept {
  std::int32_t longest = 0;
  for (std::int32_t n = 0; n < nNodes; ++n) {
    if (V[n + 1] - V[n] > longest) longest = V[n + 1] - V[n];
  }
  return longest;
}

RunReport treeReweightedMaxProduct(const PairwiseModel& model, const double* edgeWeights,
                                   std::int32_t maxIter, double* nodeBel,
                                   const MessageScratch& scratch, const Cancel& cancel,
                                   ThreadUse threads) noexcept {
  const Tables t{nodeBel, scratch.belief, scratch.oldMessages, scratch.messages,
                 scratch.nodeProd, scratch.columns};
  const TreeReweightedRule rule = TreeReweightedRule{{edgeWeights, nullptr, nullptr}}.withScratch(
      scratch.work, model.maxState);
  return runSweeps(model, rule, t, maxIter, cancel, threads);
}

RunReport treeReweightedMaxProduct(const double* nodePot, const double* edgePot,
                                   const std::int32_t* edgeEnds, const std::int32_t* nStates,
                                   const std::int32_t* V, const std::int32_t* E,
                                   const double* edgeWeights, std::int32_t nNodes,
                                   std::int32_t maxState, std::int32_t nEdges,
                                   std::int32_t maxIter, double* nodeBel, double* belief,
                                   double* oldMessages, double* messages, double* nodeProd,
                                   double* work, Index* columns, const Cancel& cancel,
                                   ThreadUse threads) noexcept {
  return treeReweightedMaxProduct(
      {nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges}, edgeWeights, maxIter,
      nodeBel, {belief, oldMessages, messages, nodeProd, work, columns}, cancel, threads);
}

}  // namespace orvel
