#pragma once
// What the two sum-product kernels (loopySumProduct, treeReweightedSumProduct)
// share beyond the sweep driver: the exact rescaling of running products, the
// self-loops taken into their nodes, damping, and the edge beliefs and log Z
// formed once the sweeps are done. The arithmetic is documented in
// kernels/messages/loopySumProduct.h and treeReweightedSumProduct.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "kernels/graph/detail/incidence.h"
#include "kernels/messages/detail/sweepDriver.h"

namespace orvel::messages {

// The largest entry of v[0 .. count-1], starting from 0 (a NaN never counts).
inline double largest(const double* v, Index count) noexcept {
  double top = 0;
  for (Index s = 0; s < count; ++s) top = v[s] > top ? v[s] : top;
  return top;
}

// Multiplies v[0 .. count-1] by the power of two that brings top, its largest
// entry (> 0, finite), into [1, 2); in two steps when the power passes the
// double range. Exact unless an entry goes below the normal range.
inline void scaleToOne(double* v, Index count, double top) noexcept {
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

// 2^k with k the lesser of 600 and what brings the largest entry into [1, 2),
// when that entry is in (0, liftBelow); else 1.
[[gnu::always_inline]] inline double sumLiftFactor(const double* v, Index sn) noexcept {
  const double top = largest(v, sn);
  if (!(top > 0 && top < liftBelow)) [[likely]]
    return 1;
  int exponent = 0;
  std::frexp(top, &exponent);
  return std::ldexp(1.0, std::min(1 - exponent, 600));
}

// The running products' lift for code outside the driver.
struct SumLift {
  static double liftFactor(const double* v, Index sn) noexcept { return sumLiftFactor(v, sn); }
};

// b * log(x), with 0 for b = 0 (0 * log 0 = 0 and no belief where x is 0).
inline double weightedLog(double b, double x) noexcept { return b == 0 ? 0.0 : b * std::log(x); }

// A rule whose every new normalised message v is mixed with the message o it
// replaces: stored = take * v + keep * o, with keep the damping factor and
// take = 1 - keep, left to right, no renormalisation.
template <class Base>
struct Damped : Base {
  static constexpr bool damped = true;
  double keep = 0, take = 1;
  double* held = nullptr;  // maxState doubles: the old message of one formed in place

  Damped(const Base& base, double damping, double* scratch) noexcept
      : Base(base), keep(damping), take(1 - damping), held(scratch) {}
  void blend(double* __restrict value, const double* __restrict old, Index sr) const noexcept {
    for (Index s = 0; s < sr; ++s) value[s] = take * value[s] + keep * old[s];
  }
  // work: held, then the base rule's scratch.
  static Index scratchSize(Index maxState, Index degree) noexcept {
    return maxState + threadScratch<Base>(maxState, degree);
  }
  Damped withScratch(double* work, Index maxState) const noexcept {
    return Damped(threadRule<Base>(*this, work + maxState, maxState), keep, work);
  }
};

// Whether any edge has both ends at one node.
inline bool anySelfLoop(const std::int32_t* edgeEnds, std::int32_t nEdges) noexcept {
  for (Index e = 0; e < nEdges; ++e)
    if (edgeEnds[e] == edgeEnds[e + nEdges]) return true;
  return false;
}

// Whether place k of node n's group is the first place of its edge there.
inline bool firstPlace(const std::int32_t* V, const std::int32_t* E, Index n, Index k) noexcept {
  for (Index j = V[n] - 1; j < k; ++j)
    if (E[j] == E[k]) return false;
  return true;
}

// A self-loop's table acts only through its diagonal on its one node: the
// model the sweeps run on has each node's potential times the diagonal of
// each of its self-loops (in incidence order, each loop once, the row lifted
// as a running product after each factor) and no self-loop in V and E. The
// edge numbering is the caller's; a self-loop's message columns are never
// sent along and keep their initial values.
struct LoopFree {
  std::vector<double> nodePot;
  std::vector<std::int32_t> V, E;
};

// The loop-free form of g in room (allocating; may throw std::bad_alloc).
inline PairwiseModel dropSelfLoops(const PairwiseModel& g, LoopFree& room) {
  const Index nNodes = g.nNodes, nEdges = g.nEdges, S = g.maxState;
  room.nodePot.assign(g.nodePot, g.nodePot + nNodes * S);
  room.V.resize(static_cast<std::size_t>(nNodes + 1));
  room.E.clear();
  room.E.reserve(static_cast<std::size_t>(g.V[nNodes] - 1));
  std::vector<double> row(static_cast<std::size_t>(S));
  room.V[0] = 1;
  for (Index n = 0; n < nNodes; ++n) {
    const Index sn = g.nStates[n];
    bool looped = false;
    for (Index k = g.V[n] - 1; k < g.V[n + 1] - 1; ++k) {
      const std::int32_t e = g.E[k] - 1;
      if (g.edgeEnds[e] != g.edgeEnds[e + nEdges]) {
        room.E.push_back(g.E[k]);
        continue;
      }
      if (!firstPlace(g.V, g.E, n, k)) continue;
      if (!looped) {
        for (Index s = 0; s < sn; ++s) row[s] = g.nodePot[n + nNodes * s];
        lift(SumLift{}, row.data(), sn);
        looped = true;
      }
      const double* pot = g.edgePot + S * S * e;
      for (Index s = 0; s < sn; ++s) row[s] *= pot[s + S * s];
      lift(SumLift{}, row.data(), sn);
    }
    if (looped) {
      for (Index s = 0; s < sn; ++s) room.nodePot[n + nNodes * s] = row[s];
    }
    room.V[n + 1] = static_cast<std::int32_t>(room.E.size() + 1);
  }
  PairwiseModel free = g;
  free.nodePot = room.nodePot.data();
  free.V = room.V.data();
  free.E = room.E.data();
  return free;
}

// g: the model the sweeps run on, the caller's original or, when it has
// self-loops, its loop-free form kept in room. False when the memory for that
// form is not to be had.
inline bool sweepModel(const PairwiseModel& original, LoopFree& room, PairwiseModel& g) noexcept {
  g = original;
  try {
    if (anySelfLoop(original.edgeEnds, original.nEdges)) g = dropSelfLoops(original, room);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The sweeps of rule, damped when damping is above 0 (held: maxState doubles
// for the message a damped update replaces).
template <class Rule>
RunReport dampedSweeps(const PairwiseModel& g, const Rule& rule, double damping, double* held,
                         const Tables& t, std::int32_t maxIter, const Cancel& cancel,
                         ThreadUse threads) noexcept {
  if (damping > 0) return runSweeps(g, Damped<Rule>(rule, damping, held), t, maxIter, cancel, threads);
  return runSweeps(g, rule, t, maxIter, cancel, threads);
}

// pow(x, w), skipped where the result is x itself (w = 1) or 1 (x = 1).
inline double weighted(double x, double w) noexcept {
  return w == 1 || x == 1 ? (w == 1 ? x : 1.0) : std::pow(x, w);
}

// Node n's potential times its incoming messages along every edge but e,
// each to the power weight(edge), divided at e's place by its message to
// the power 1 - weight(e) unless that is 0, in incidence order, lifted as a
// running product after each step, then scaled to a largest entry in [1, 2).
// weight: 1 for every edge in loopy sum-product (then no power is taken).
template <class Weight>
void cavity(const PairwiseModel& g, Weight weight, const double* messageTable, std::int32_t n,
            std::int32_t e, double* out) noexcept {
  const Index S = g.maxState, sn = g.nStates[n];
  for (Index s = 0; s < sn; ++s) out[s] = g.nodePot[n + Index{g.nNodes} * s];
  lift(SumLift{}, out, sn);
  for (Index k = g.V[n] - 1; k < g.V[n + 1] - 1; ++k) {
    const std::int32_t e2 = g.E[k] - 1;
    const double* in = messageTable + S * graph::columnInto(g.edgeEnds, g.nEdges, n, e2);
    const double w = weight(e2);
    if (e2 == e) {
      if (1 - w == 0) continue;
      for (Index s = 0; s < sn; ++s) out[s] = out[s] / weighted(in[s], 1 - w);
    } else {
      for (Index s = 0; s < sn; ++s) out[s] *= weighted(in[s], w);
    }
    lift(SumLift{}, out, sn);
  }
  const double top = largest(out, sn);
  if (top > 0 && top < INFINITY) scaleToOne(out, sn, top);
}

// Node n's term of log Z at state s (d: the summed weights of its edges,
// looped: whether the caller's model has self-loops at n).
template <class Weight>
double nodeTerm(const PairwiseModel& g, const PairwiseModel& original, const double* nodeBel, Index n, Index s,
                double d, bool looped) noexcept {
  const Index S = g.maxState, nNodes = g.nNodes, nEdges = g.nEdges;
  const double p = nodeBel[n + nNodes * s];
  double term = weightedLog(p, original.nodePot[n + nNodes * s]);
  const Index oBegin = original.V[n] - 1, oEnd = original.V[n + 1] - 1;
  for (Index k = oBegin; looped && k < oEnd; ++k) {
    const std::int32_t e = original.E[k] - 1;
    if (g.edgeEnds[e] != g.edgeEnds[e + nEdges] || !firstPlace(original.V, original.E, n, k))
      continue;
    term += weightedLog(p, g.edgePot[s + S * s + S * S * e]);
  }
  return term + (d - 1) * weightedLog(p, p);
}

// The summed weights of node n's edges and whether it has self-loops.
template <class Weight>
std::pair<double, bool> nodeDegree(const PairwiseModel& g, const PairwiseModel& original, Weight weight,
                                   Index n) noexcept {
  double d = 0;
  for (Index k = g.V[n] - 1; k < g.V[n + 1] - 1; ++k) d += weight(g.E[k] - 1);
  return {d, original.V[n + 1] - original.V[n] != g.V[n + 1] - g.V[n]};
}

// Edge e's belief into edgeBel; false for a self-loop, whose belief is its
// node's on the diagonal and which has no terms of log Z. a, b: maxState
// doubles each.
template <class Weight>
bool edgeBelief(const PairwiseModel& g, Weight weight, const double* messageTable, const double* nodeBel,
                double* edgeBel, Index e, double* a, double* b) noexcept {
  const Index S = g.maxState, nNodes = g.nNodes, nEdges = g.nEdges;
  const std::int32_t na = g.edgeEnds[e] - 1, nb = g.edgeEnds[e + nEdges] - 1;
  const Index sa = g.nStates[na], sb = g.nStates[nb];
  double* bel = edgeBel + S * S * e;
  if (na == nb) {
    for (Index s = 0; s < sa; ++s) bel[s + S * s] = nodeBel[na + nNodes * s];
    return false;
  }
  const auto e32 = static_cast<std::int32_t>(e);
  cavity(g, weight, messageTable, na, e32, a);
  cavity(g, weight, messageTable, nb, e32, b);
  const double* pot = g.edgePot + S * S * e;
  const double exponent = 1 / weight(e32);
  double sum = 0;
  for (Index s2 = 0; s2 < sb; ++s2) {
    for (Index s1 = 0; s1 < sa; ++s1) {
      bel[s1 + S * s2] = a[s1] * weighted(pot[s1 + S * s2], exponent) * b[s2];
      sum += bel[s1 + S * s2];
    }
  }
  for (Index s2 = 0; s2 < sb; ++s2)
    for (Index s1 = 0; s1 < sa; ++s1) bel[s1 + S * s2] /= sum;
  return true;
}

// Edge e's term of log Z at an entry of belief x and potential p.
inline double edgeTerm(double x, double p, double w) noexcept {
  return weightedLog(x, p) - w * weightedLog(x, x);
}

// After the sweeps: the edge beliefs and log Z of the beliefs (the Bethe
// estimate for weight 1, the tree-reweighted bound otherwise). g: the
// loop-free model the sweeps ran on; original: the caller's. a, b: maxState
// doubles each.
template <class Weight>
double edgeBeliefsAndLogZ(const PairwiseModel& g, const PairwiseModel& original, Weight weight,
                          const double* messageTable, const double* nodeBel, double* edgeBel,
                          double* a, double* b) noexcept {
  const Index S = g.maxState, nNodes = g.nNodes, nEdges = g.nEdges;
  double total = 0;
  for (Index n = 0; n < nNodes; ++n) {
    const auto [d, looped] = nodeDegree(g, original, weight, n);
    for (Index s = 0; s < g.nStates[n]; ++s)
      total += nodeTerm<Weight>(g, original, nodeBel, n, s, d, looped);
  }
  for (Index e = 0; e < nEdges; ++e) {
    if (!edgeBelief(g, weight, messageTable, nodeBel, edgeBel, e, a, b)) continue;
    const Index sa = g.nStates[g.edgeEnds[e] - 1], sb = g.nStates[g.edgeEnds[e + nEdges] - 1];
    const double* pot = g.edgePot + S * S * e;
    const double* bel = edgeBel + S * S * e;
    const double w = weight(static_cast<std::int32_t>(e));
    for (Index s2 = 0; s2 < sb; ++s2)
      for (Index s1 = 0; s1 < sa; ++s1)
        total += edgeTerm(bel[s1 + S * s2], pot[s1 + S * s2], w);
  }
  return total;
}

// Entries (node states or edge-table entries) a team forms the terms of
// between two of its leader's sums; the buffer holds that many doubles.
constexpr Index roundEntries = Index{1} << 19;

// Fewest edge-table entries for which the pass runs on a team.
constexpr Index teamEntries = Index{1} << 16;

// edgeBeliefsAndLogZ on a team of threads, with its bits: the members form
// the beliefs and every term in rounds, each its share of the round into a
// buffer, and after each round the caller's thread adds the round's terms to
// the total in the order one thread adds them. False, having written
// nothing, when a team is not worth it or its memory is not to be had.
template <class Weight>
bool edgeBeliefsAndLogZOnTeam(const PairwiseModel& g, const PairwiseModel& original, Weight weight,
                              const double* messageTable, const double* nodeBel,
                              double* edgeBel, ThreadUse threads, double& logZ) noexcept {
  const Index S = g.maxState, nNodes = g.nNodes, nEdges = g.nEdges;
  const int nThreads = threads.count;
  if (nThreads <= 1 || (!threads.always && nEdges * S * S < teamEntries)) return false;
  try {
    const Index nodesPerRound = std::max<Index>(1, roundEntries / S);
    const Index edgesPerRound = std::max<Index>(1, roundEntries / (S * S));
    std::vector<double> terms(static_cast<std::size_t>(
        std::max(nodesPerRound * S, edgesPerRound * S * S)));
    std::vector<double> cavities(static_cast<std::size_t>(2 * S * nThreads));
    // Whether each edge of a round has terms (false: a self-loop).
    std::vector<char> counted(static_cast<std::size_t>(edgesPerRound));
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
          const auto [d, looped] = nodeDegree(g, original, weight, n);
          for (Index s = 0; s < g.nStates[n]; ++s)
            terms[static_cast<std::size_t>((n - first) * S + s)] =
                nodeTerm<Weight>(g, original, nodeBel, n, s, d, looped);
        }
        team.barrier.wait();
        if (team.member == 0) {
          for (Index n = first; n < last; ++n)
            for (Index s = 0; s < g.nStates[n]; ++s)
              total += terms[static_cast<std::size_t>((n - first) * S + s)];
        }
        team.barrier.wait();
      }
      double* a = cavities.data() + 2 * S * team.member;
      double* b = a + S;
      for (Index first = 0; first < nEdges; first += edgesPerRound) {
        const Index last = std::min(nEdges, first + edgesPerRound);
        const auto [from, to] = share(first, last);
        for (Index e = from; e < to; ++e) {
          const bool has = edgeBelief(g, weight, messageTable, nodeBel, edgeBel, e, a, b);
          counted[static_cast<std::size_t>(e - first)] = has;
          if (!has) continue;
          const Index sa = g.nStates[g.edgeEnds[e] - 1];
          const Index sb = g.nStates[g.edgeEnds[e + nEdges] - 1];
          const double* pot = g.edgePot + S * S * e;
          const double* bel = edgeBel + S * S * e;
          const double w = weight(static_cast<std::int32_t>(e));
          double* term = terms.data() + S * S * (e - first);
          for (Index s2 = 0; s2 < sb; ++s2)
            for (Index s1 = 0; s1 < sa; ++s1)
              term[s1 + S * s2] = edgeTerm(bel[s1 + S * s2], pot[s1 + S * s2], w);
        }
        team.barrier.wait();
        if (team.member == 0) {
          for (Index e = first; e < last; ++e) {
            if (!counted[static_cast<std::size_t>(e - first)]) continue;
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
    logZ = total;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orvel::messages
