#pragma once
// One sweep of the message-passing kernels and their beliefs: the schedule
// (nodes in ascending order, each sending along its edges in incidence order,
// every new message stored at once), the sender's running product, the
// change summed while storing, prefetching on graphs without locality.
// The rule protocol is in messageRule.h.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/arrays.h"
#include "kernels/graph/detail/incidence.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/detail/messagePassing.h"
#include "kernels/messages/detail/messageRule.h"
#include "kernels/messages/detail/vectorMessages.h"

namespace orvel::messages {

// The model, as every kernel of the family takes it.
using orvel::PairwiseModel;

// Output and scratch, zero on entry but for belief, oldMessages and messages,
// which may hold anything. columns: optional, one entry per place of the longest
// incidence group, for nodes of more than localDegree edges.
struct Tables {
  double* nodeBel;
  double* belief;
  double* oldMessages;
  double* messages;
  double* nodeProd;
  Index* columns;
};

// The change of a sweep is summed while the sweep stores its messages, into
// this many lanes (entry s of a message into lane s mod laneCount) so that
// the sum is no single long chain.
constexpr Index laneCount = 16;  // (addChangeWide counts on 16)

// A new message of at most this many entries is formed on the stack before it
// replaces the old one; a longer one is formed in place.
constexpr Index localStates = 64;

// Nodes of up to this degree have their incoming columns looked up once a
// turn on the stack; longer groups use Tables::columns, or look up each time.
constexpr Index localDegree = 32;

// The change of one entry for the lanes: absDiff(a, b) up to the sign of a
// zero difference, which no sum that starts at +0 can see; branch-free.
inline double change(double a, double b) noexcept { return std::fabs(a - b); }

// Whether consecutive nodes mostly have their edges near each other's (grids
// and images numbered row by row or column by column): then the hardware
// finds the next turn's data by itself, and prefetchTurn would only cost
// instructions. Compares the j-th edge of a node's group with the j-th of the
// group before, for about 4096 nodes spread over the graph.
inline bool edgesLocal(const std::int32_t* V, const std::int32_t* E,
                       std::int32_t nNodes) noexcept {
  Index nearby = 0, compared = 0;
  const Index step = std::max<Index>(1, nNodes / 4096);
  for (Index n = 1; n < nNodes; n += step) {
    const Index begin = V[n] - 1, previous = V[n - 1] - 1;
    const Index d = std::min(V[n + 1] - 1 - begin, begin - previous);
    for (Index j = 0; j < d; ++j) {
      const std::int32_t gap = E[begin + j] - E[previous + j];
      nearby += gap >= -16 && gap <= 16;
    }
    compared += d;
  }
  return 2 * nearby >= compared;
}

// Asks the memory for what node n's turn reads at scattered places: its edges'
// ends, both message columns of each edge (one comes in, one goes out), each
// line of the edge's potential and what the rule reads of the edge. Changes no
// value. Always inlined: a helper that only prefetches may otherwise be
// dropped as having no effect. Compilers without the builtin skip the hints.
template <class Rule>
[[gnu::always_inline]] inline void prefetchTurn(const std::int32_t* edgeEnds,
                                                const std::int32_t* V, const std::int32_t* E,
                                                const double* edgePot, Index nEdges,
                                                const Rule& rule, Index n, Index S,
                                                const double* messages) noexcept {
#if defined(__GNUC__)
  for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
    const std::int32_t e = E[k] - 1;
    __builtin_prefetch(edgeEnds + e);
    __builtin_prefetch(edgeEnds + nEdges + e);
    __builtin_prefetch(messages + S * e);
    __builtin_prefetch(messages + S * (nEdges + e));
    rule.prefetch(e);
    const double* pot = edgePot + S * S * e;
    for (Index line = 0; line < S * S; line += 8) __builtin_prefetch(pot + line);
  }
#else
  (void)edgeEnds, (void)V, (void)E, (void)edgePot, (void)nEdges, (void)rule, (void)n, (void)S,
      (void)messages;
#endif
}

// How many turns ahead prefetchTables asks.
constexpr Index aheadTurns = 4;

// Asks the memory for the tables node n's turn reads first in a sweep: those
// of its edges to higher nodes (the lower end sends first). Changes no value.
[[gnu::always_inline]] inline void prefetchTables(const std::int32_t* edgeEnds,
                                                  const std::int32_t* V, const std::int32_t* E,
                                                  const double* edgePot, Index n,
                                                  Index S) noexcept {
#if defined(__GNUC__)
  for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
    const std::int32_t e = E[k] - 1;
    if (edgeEnds[e] - 1 != n) continue;
    const double* pot = edgePot + S * S * e;
    for (Index line = 0; line < S * S; line += 8) __builtin_prefetch(pot + line);
  }
#else
  (void)edgeEnds, (void)V, (void)E, (void)edgePot, (void)n, (void)S;
#endif
}

// What a sweep adds to the lanes for every entry it stores: its change against
// 0 (the first sweep: the saved table starts all zero), against the entry it
// replaces (a later sweep), or nothing (a replay of earlier sweeps).
enum class Change { againstZero, againstReplaced, none };

// One sweep.
//
// A node's incoming messages do not change during its own turn (it writes only
// messages into other nodes or, along a self-loop, the column it never reads).
// So the product of its potential and the factors before a group of places of
// one edge is kept as a running prefix, and each outgoing product is that
// prefix, divided where the rule divides, times the factors after the group:
// the same operations in the same order as the full rebuild. A self-loop's
// two places give the same message twice: it is formed and stored once, so
// every stored column is stored once per sweep.
//
// K > 0: every node has K states, known at compile time, and the products
// live in registers; K = 0: any counts, products in the scratch (the node's
// belief column is free until the beliefs are formed).
//
// The turns taken are those of order[from .. to) (every node when order is
// null, from 0 to nNodes); a threaded sweep gives each member its ranges.
//
// wide: messages the rule can form in vectors (messageWide) are formed so;
// only inside sweepWide, which is compiled for the vector unit.
template <class Rule, Index K, Change mode, bool wide>
[[gnu::always_inline]] inline void sweepTurns(
    const PairwiseModel& g, const Rule& rule, double* __restrict messages, double* __restrict belief,
    double* __restrict nodeProd, Index* __restrict columns, double* __restrict spare,
    double* __restrict lanes, bool prefetch, const std::int32_t* order, Index from,
    Index to) noexcept {
  const double* __restrict nodePot = g.nodePot;
  const double* __restrict edgePot = g.edgePot;
  const std::int32_t* __restrict edgeEnds = g.edgeEnds;
  const std::int32_t* __restrict nStates = g.nStates;
  const std::int32_t* __restrict V = g.V;
  const std::int32_t* __restrict E = g.E;
  const Index nNodes = g.nNodes, nEdges = g.nEdges, S = K > 0 ? K : g.maxState;
  double prefixK[K > 0 ? K : 1], productK[K > 0 ? K : 1], value[K > 0 ? K : localStates];
  Index listed[localDegree];
  for (Index i = from; i < to; ++i) {
    const Index n = order != nullptr ? order[i] : i;
    if (prefetch && i + 1 < to)
      prefetchTurn(edgeEnds, V, E, edgePot, nEdges, rule, order != nullptr ? order[i + 1] : i + 1,
                   S, messages);
    if constexpr (wide && K >= 8) {
      if (!prefetch && i + aheadTurns < to)
        prefetchTables(edgeEnds, V, E, edgePot,
                       order != nullptr ? order[i + aheadTurns] : i + aheadTurns, S);
    }
    const Index begin = V[n] - 1, end = V[n + 1] - 1;
    if (begin == end) continue;
    const Index sn = K > 0 ? K : nStates[n];
    double* __restrict prefix = K > 0 ? prefixK : belief + S * n;
    double* __restrict product = K > 0 ? productK : nodeProd;
    for (Index s = 0; s < sn; ++s) prefix[s] = nodePot[n + nNodes * s];
    lift(rule, prefix, sn);
    // Offset of the message coming in at each place, looked up once per turn
    // where there is room for it.
    Index* place = end - begin <= localDegree ? listed : columns;
    if (place != nullptr) {
      for (Index j = begin; j < end; ++j)
        place[j - begin] = S * graph::columnInto(edgeEnds, nEdges, n, E[j] - 1);
    }
    const auto inAt = [&](Index j) {
      return place != nullptr ? place[j - begin]
                              : S * graph::columnInto(edgeEnds, nEdges, n, E[j] - 1);
    };
    if constexpr (Rule::weighted) {
      for (Index j = begin; j < end; ++j)
        rule.weigh(j - begin, messages + inAt(j), E[j] - 1, sn, S);
    }
    const auto factor = [&](Index j) { return rule.factor(j - begin, messages + inAt(j), S); };

    for (Index k = begin; k < end;) {
      const std::int32_t e = E[k] - 1;
      Index next = k + 1;
      if (next < end && E[next] - 1 == e) ++next;

      const Index inCol = inAt(k);
      const bool divides = rule.divides(e);
      const double* __restrict prod = prefix;
      if (next < end || divides) {
        for (Index s = 0; s < sn; ++s) product[s] = prefix[s];
        if (divides) rule.divide(product, k - begin, next - k, messages + inCol, e, sn, S);
        for (Index j = next; j < end; ++j) {
          const double* __restrict in = factor(j);
          for (Index s = 0; s < sn; ++s) product[s] *= in[s];
          lift(rule, product, sn);
        }
        prod = product;
      }

      // The message comes in at column e exactly when n is the second end, and
      // then goes out to the first end at column nEdges + e.
      const bool toFirst = inCol == S * e;
      const Index sr = K > 0 ? K : nStates[edgeEnds[e + (toFirst ? 0 : nEdges)] - 1];
      double* __restrict out = messages + (toFirst ? S * (nEdges + e) : S * e);
      const double* __restrict pot = edgePot + S * S * e;
      if (sr <= (K > 0 ? K : localStates)) {
        formMessage<wide, K>(rule, prod, pot, S, sn, sr, toFirst, e, value);
        if (wide && sr >= wideFrom) normaliseWide(value, sr);
        else normalise(value, sr);
        if constexpr (isDamped<Rule>()) rule.blend(value, out, sr);
        if (wide && sr >= wideFrom) {
          if constexpr (mode != Change::none)
            addChangeWide<mode == Change::againstZero>(lanes, value, out, sr);
          for (Index s = 0; s < sr; ++s) out[s] = value[s];
        } else {
          for (Index s = 0; s < sr; ++s) {
            if constexpr (mode != Change::none)
              lanes[s % laneCount] += change(value[s], mode == Change::againstZero ? 0 : out[s]);
            out[s] = value[s];
          }
        }
      } else {
        if constexpr (mode == Change::againstReplaced) {
          for (Index s = 0; s < sr; ++s) spare[s] = out[s];
        }
        if constexpr (isDamped<Rule>()) {
          for (Index s = 0; s < sr; ++s) rule.held[s] = out[s];
        }
        formMessage<wide, K>(rule, prod, pot, S, sn, sr, toFirst, e, out);
        if (wide && sr >= wideFrom) normaliseWide(out, sr);
        else normalise(out, sr);
        if constexpr (isDamped<Rule>()) rule.blend(out, rule.held, sr);
        if constexpr (mode != Change::none) {
          if (wide) {
            addChangeWide<mode == Change::againstZero>(lanes, out, spare, sr);
          } else {
            for (Index s = 0; s < sr; ++s)
              lanes[s % laneCount] += change(out[s], mode == Change::againstZero ? 0 : spare[s]);
          }
        }
      }

      if (next < end) {
        const double* __restrict in = factor(k);
        for (Index j = k; j < next; ++j) {
          for (Index s = 0; s < sn; ++s) prefix[s] *= in[s];
          lift(rule, prefix, sn);
        }
      }
      k = next;
    }
  }
}

// One sweep (sweepTurns) with the scalar messages, or with the vector ones
// where this process has chosen them (vectorMessages.h).
template <class Rule, Index K, Change mode>
[[gnu::noinline]] void sweepNarrow(const PairwiseModel& g, const Rule& rule, double* messages,
                                   double* belief, double* nodeProd, Index* columns,
                                   double* spare, double* lanes, bool prefetch,
                                   const std::int32_t* order, Index from, Index to) noexcept {
  sweepTurns<Rule, K, mode, false>(g, rule, messages, belief, nodeProd, columns, spare, lanes,
                                   prefetch, order, from, to);
}
#if defined(__x86_64__) && defined(__GNUC__)
template <class Rule, Index K, Change mode>
[[gnu::noinline, gnu::target("avx2")]] void sweepWide(
    const PairwiseModel& g, const Rule& rule, double* messages, double* belief, double* nodeProd,
    Index* columns, double* spare, double* lanes, bool prefetch, const std::int32_t* order,
    Index from, Index to) noexcept {
  sweepTurns<Rule, K, mode, true>(g, rule, messages, belief, nodeProd, columns, spare, lanes,
                                  prefetch, order, from, to);
}
#endif
template <class Rule, Index K, Change mode>
void sweep(const PairwiseModel& g, const Rule& rule, double* messages, double* belief, double* nodeProd,
           Index* columns, double* spare, double* lanes, bool prefetch, const std::int32_t* order,
           Index from, Index to) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wideMessages())
    return sweepWide<Rule, K, mode>(g, rule, messages, belief, nodeProd, columns, spare, lanes,
                                    prefetch, order, from, to);
#endif
  sweepNarrow<Rule, K, mode>(g, rule, messages, belief, nodeProd, columns, spare, lanes,
                             prefetch, order, from, to);
}

// The beliefs: each node's potential times all its incoming messages through
// the rule, in incidence order, normalised over its states. With K known the
// product is formed in registers rather than in the belief column: the same
// operations in the same order.
// Nodes from .. to - 1.
template <class Rule, Index K>
void beliefs(const PairwiseModel& g, const Rule& rule, const double* __restrict messages,
             double* __restrict nodeBel, double* __restrict belief, Index from,
             Index to) noexcept {
  const Index nNodes = g.nNodes, S = K > 0 ? K : g.maxState;
  double belK[K > 0 ? K : 1];
  for (Index n = from; n < to; ++n) {
    const Index sn = K > 0 ? K : g.nStates[n];
    double* __restrict bel = K > 0 ? belK : belief + S * n;
    for (Index s = 0; s < sn; ++s) bel[s] = g.nodePot[n + nNodes * s];
    lift(rule, bel, sn);
    for (Index k = g.V[n] - 1; k < g.V[n + 1] - 1; ++k) {
      const std::int32_t e = g.E[k] - 1;
      rule.believe(bel, messages + S * graph::columnInto(g.edgeEnds, g.nEdges, n, e),
                   e, sn);
      lift(rule, bel, sn);
    }
    double sum = 0;
    for (Index s = 0; s < sn; ++s) sum += bel[s];
    for (Index s = 0; s < sn; ++s) nodeBel[n + nNodes * s] = bel[s] / sum;
  }
}

}  // namespace orvel::messages
