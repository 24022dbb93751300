#include "kernels/messages/loopySumProduct.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/threads.h"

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

// A node's term of log Z for belief b of a state with potential p, the node
// having d edges.
inline double nodeTerm(double b, double p, double d) noexcept {
  return weightedLog(b, p) + (d - 1) * weightedLog(b, b);
}

// An edge's term of log Z for belief x of an entry with potential p.
inline double edgeTerm(double x, double p) noexcept {
  return weightedLog(x, p) - weightedLog(x, x);
}

// An edge's belief from the cavities of its ends (first, second): each entry
// their product with the potential, then divided by the sum of all, taken
// column by column.
void edgeBelief(const double* pot, const double* first, const double* second, Index S, Index sa,
                Index sb, double* bel) noexcept {
  double sum = 0;
  for (Index s2 = 0; s2 < sb; ++s2) {
    for (Index s1 = 0; s1 < sa; ++s1) {
      bel[s1 + S * s2] = first[s1] * pot[s1 + S * s2] * second[s2];
      sum += bel[s1 + S * s2];
    }
  }
  for (Index s2 = 0; s2 < sb; ++s2)
    for (Index s1 = 0; s1 < sa; ++s1) bel[s1 + S * s2] /= sum;
}

// Entries (node states or edge-table entries) a team forms the terms of
// between two of its leader's sums; the buffer holds that many doubles.
constexpr Index roundEntries = Index{1} << 19;

// Fewest entries for which the edge beliefs and log Z are formed on a team.
constexpr Index teamEntries = Index{1} << 16;

// The edge beliefs and log Z on a team of threads, with the bits of one
// thread: the members form the beliefs and every term in rounds, each its
// share of the round into a buffer, and after each round the caller's thread
// adds the round's terms to the total in the order one thread adds them.
// False, having written nothing, when a team is not worth it or its memory is
// not to be had.
bool afterOnTeam(const Graph& g, const SumProductRule& rule, const double* messages,
                 const double* nodeBel, double* edgeBel, double* logZ,
                 ThreadUse threads) noexcept {
  const Index S = g.maxState, nNodes = g.nNodes, nEdges = g.nEdges;
  const int nThreads = threads.count;
  if (nThreads <= 1 || (!threads.always && nEdges * S * S < teamEntries)) return false;
  try {
    // Whole edges a round: at least one.
    const Index nodesPerRound = std::max<Index>(1, roundEntries / S);
    const Index edgesPerRound = std::max<Index>(1, roundEntries / (S * S));
    std::vector<double> terms(static_cast<std::size_t>(
        std::max(nodesPerRound * S, edgesPerRound * S * S)));
    std::vector<double> cavities(static_cast<std::size_t>(2 * S * nThreads));
    double total = 0;
    runTeam(nThreads, [&](const Team& team) {
      const auto share = [&](Index from, Index to) {
        return std::pair{from + (to - from) * team.member / team.size,
                         from + (to - from) * (team.member + 1) / team.size};
      };
      for (Index first = 0; first < nNodes; first += nodesPerRound) {
        const Index last = std::min(nNodes, first + nodesPerRound);
        const auto [from, to] = share(first, last);
        for (Index n = from; n < to; ++n) {
          const double d = static_cast<double>(g.V[n + 1] - g.V[n]);
          for (Index s = 0; s < g.nStates[n]; ++s)
            terms[static_cast<std::size_t>((n - first) * S + s)] =
                nodeTerm(nodeBel[n + nNodes * s], g.nodePot[n + nNodes * s], d);
        }
        team.barrier.wait();
        if (team.member == 0) {
          for (Index n = first; n < last; ++n)
            for (Index s = 0; s < g.nStates[n]; ++s)
              total += terms[static_cast<std::size_t>((n - first) * S + s)];
        }
        team.barrier.wait();
      }
      double* cavA = cavities.data() + 2 * S * team.member;
      double* cavB = cavA + S;
      for (Index first = 0; first < nEdges; first += edgesPerRound) {
        const Index last = std::min(nEdges, first + edgesPerRound);
        const auto [from, to] = share(first, last);
        for (Index e = from; e < to; ++e) {
          const std::int32_t a = g.edgeEnds[e] - 1, b = g.edgeEnds[e + nEdges] - 1;
          const Index sa = g.nStates[a], sb = g.nStates[b];
          cavity(g, rule, messages, a, static_cast<std::int32_t>(e), cavA);
          cavity(g, rule, messages, b, static_cast<std::int32_t>(e), cavB);
          const double* pot = g.edgePot + S * S * e;
          double* bel = edgeBel + S * S * e;
          edgeBelief(pot, cavA, cavB, S, sa, sb, bel);
          double* term = terms.data() + S * S * (e - first);
          for (Index s2 = 0; s2 < sb; ++s2)
            for (Index s1 = 0; s1 < sa; ++s1)
              term[s1 + S * s2] = edgeTerm(bel[s1 + S * s2], pot[s1 + S * s2]);
        }
        team.barrier.wait();
        if (team.member == 0) {
          for (Index e = first; e < last; ++e) {
            const Index sa = g.nStates[g.edgeEnds[e] - 1];
            const Index sb = g.nStates[g.edgeEnds[e + nEdges] - 1];
            const double* term = terms.data() + S * S * (e - first);
            for (Index s2 = 0; s2 < sb; ++s2)
              for (Index s1 = 0; s1 < sa; ++s1) total += term[s1 + S * s2];
          }
        }
        team.barrier.wait();
      }
    });
    *logZ = total;
    return true;
  } catch (...) {
    return false;
  }
}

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
  if (afterOnTeam(g, rule, messages, nodeBel, edgeBel, logZ, threads)) return report;
  double total = 0;
  for (Index n = 0; n < nNodes; ++n) {
    const double d = static_cast<double>(V[n + 1] - V[n]);
    for (Index s = 0; s < nStates[n]; ++s) {
      const double b = nodeBel[n + nNodes * s];
      total += nodeTerm(b, nodePot[n + nNodes * s], d);
    }
  }
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t a = edgeEnds[e] - 1, b = edgeEnds[e + nEdges] - 1;
    const Index sa = nStates[a], sb = nStates[b];
    cavity(g, rule, messages, a, static_cast<std::int32_t>(e), nodeProd);
    cavity(g, rule, messages, b, static_cast<std::int32_t>(e), work);
    const double* pot = edgePot + S * S * e;
    double* bel = edgeBel + S * S * e;
    edgeBelief(pot, nodeProd, work, S, sa, sb, bel);
    for (Index s2 = 0; s2 < sb; ++s2) {
      for (Index s1 = 0; s1 < sa; ++s1) total += edgeTerm(bel[s1 + S * s2], pot[s1 + S * s2]);
    }
  }
  *logZ = total;
  return report;
}

}  // namespace orvel
