#include "kernels/messages/loopySumProduct.h"

#include <algorithm>
#include <cmath>

#include "kernels/messages/detail/sweepDriver.h"

namespace orvel {
namespace {

using messages::Graph;
using messages::Tables;

// The largest entry of v[0 .. count-1], starting from 0 (a NaN never counts).
inline double largest(const double* v, Index count) noexcept {
  double top = 0;
  for (Index s = 0; s < count; ++s) top = v[s] > top ? v[s] : top;
  return top;
}

// Multiplies v[0 .. count-1] by the power of two that brings top, its largest
// entry (> 0, finite), into [1, 2); in two steps when the power passes the
// double range. Exact unless an entry goes below the normal range.
void scaleToOne(double* v, Index count, double top) noexcept {
  int exponent = 0;
  std::frexp(top, &exponent);  // top = f * 2^exponent, f in [0.5, 1)
  int k = 1 - exponent;
  while (k != 0) {
    const int step = k > 600 ? 600 : k < -600 ? -600 : k;
    const double factor = std::ldexp(1.0, step);
    for (Index s = 0; s < count; ++s) v[s] *= factor;
    k -= step;
  }
}

// A running product whose largest entry falls below this is scaled back into
// [1, 2). Kept at or above it, the product times a normalised message (whose
// entries are at least 1e-300 / (states^2) of its largest when the edge
// potentials are at least 1e-300 of theirs) never underflows to all zeros, nor
// do the candidates of a message.
constexpr double liftBelow = 0x1p-64;

// Sum-product: messages enter as they stand, nothing divides, each entry is
// the sum of the candidates; running products are lifted away from underflow.
struct SumProductRule : messages::PlainRule {
  // Its lift checks: measured 1.1 to 2.6 times a max-product turn.
  static constexpr double relativeCost = 1.5;
  [[gnu::always_inline]] void message(const double* prod, const double* pot, Index S, Index sn,
                                      Index sr, bool toFirst, std::int32_t,
                                      double* out) const noexcept {
    messages::combine(prod, pot, S, sn, sr, toFirst, out,
                      [](double entry, double candidate) { return entry + candidate; },
                      [](double p) { return p; });
  }
  template <Index K>
  [[gnu::always_inline]] void messageWide(const double* prod, const double* pot, Index S,
                                          Index sn, Index sr, bool toFirst, std::int32_t e,
                                          double* out) const noexcept {
    if (sr < messages::wideFrom) return message(prod, pot, S, sn, sr, toFirst, e, out);
    messages::combineWide<K>(prod, pot, S, sn, sr, toFirst, out, messages::PickSumWide{});
  }
  // 2^k with k the lesser of 600 and what brings the largest entry into
  // [1, 2), when that entry is in (0, liftBelow); else 1.
  [[gnu::always_inline]] double liftFactor(const double* v, Index sn) const noexcept {
    const double top = largest(v, sn);
    if (!(top > 0 && top < liftBelow)) [[likely]]
      return 1;
    int exponent = 0;
    std::frexp(top, &exponent);
    return std::ldexp(1.0, std::min(1 - exponent, 600));
  }
};

// Node n's potential times its incoming messages along every edge but e, in
// incidence order, lifted as a running product, then scaled to a largest
// entry in [1, 2).
void cavity(const Graph& g, const SumProductRule& rule, const double* messageTable,
            std::int32_t n, std::int32_t e, double* out) noexcept {
  const Index S = g.maxState, sn = g.nStates[n];
  for (Index s = 0; s < sn; ++s) out[s] = g.nodePot[n + Index{g.nNodes} * s];
  messages::lift(rule, out, sn);
  for (Index k = g.V[n] - 1; k < g.V[n + 1] - 1; ++k) {
    const std::int32_t e2 = g.E[k] - 1;
    if (e2 == e) continue;
    const double* in = messageTable + S * messages::incoming(g.edgeEnds, g.nEdges, n, e2);
    for (Index s = 0; s < sn; ++s) out[s] *= in[s];
    messages::lift(rule, out, sn);
  }
  const double top = largest(out, sn);
  if (top > 0 && top < INFINITY) scaleToOne(out, sn, top);
}

// b * log(x), with 0 for b = 0 (0 * log 0 = 0 and no belief where x is 0).
inline double weightedLog(double b, double x) noexcept { return b == 0 ? 0.0 : b * std::log(x); }

}  // namespace

SweepReport loopySumProduct(const double* nodePot, const double* edgePot,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                            std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                            double* nodeBel, double* edgeBel, double* logZ, double* belief,
                            double* oldMessages, double* messages, double* nodeProd,
                            double* work, const Cancel& cancel,
                            ThreadUse threads) noexcept {
  const Graph g{nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges};
  const Tables t{nodeBel, belief, oldMessages, messages, nodeProd, nullptr};
  const SumProductRule rule{};
  const SweepReport report = runSweeps(g, rule, t, maxIter, cancel, threads);

  // The sweeps are done: nodeProd and work hold the cavities of the ends.
  const Index S = maxState;
  double total = 0;
  for (Index n = 0; n < nNodes; ++n) {
    const double d = static_cast<double>(V[n + 1] - V[n]);
    for (Index s = 0; s < nStates[n]; ++s) {
      const double b = nodeBel[n + nNodes * s];
      total += weightedLog(b, nodePot[n + nNodes * s]) + (d - 1) * weightedLog(b, b);
    }
  }
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t a = edgeEnds[e] - 1, b = edgeEnds[e + nEdges] - 1;
    const Index sa = nStates[a], sb = nStates[b];
    cavity(g, rule, messages, a, static_cast<std::int32_t>(e), nodeProd);
    cavity(g, rule, messages, b, static_cast<std::int32_t>(e), work);
    const double* pot = edgePot + S * S * e;
    double* bel = edgeBel + S * S * e;
    double sum = 0;
    for (Index s2 = 0; s2 < sb; ++s2) {
      for (Index s1 = 0; s1 < sa; ++s1) {
        bel[s1 + S * s2] = nodeProd[s1] * pot[s1 + S * s2] * work[s2];
        sum += bel[s1 + S * s2];
      }
    }
    for (Index s2 = 0; s2 < sb; ++s2) {
      for (Index s1 = 0; s1 < sa; ++s1) {
        double& x = bel[s1 + S * s2];
        x /= sum;
        total += weightedLog(x, pot[s1 + S * s2]) - weightedLog(x, x);
      }
    }
  }
  *logZ = total;
  return report;
}

}  // namespace orvel
