#pragma once
// The one sweep driver of the message-passing kernels. It owns everything the
// kernels share: the sweep schedule (nodes in ascending order, each sending
// along its edges in incidence order, every new message stored at once), the
// sender's running product, prefetching on graphs without locality, the stop
// rule (the change summed while storing, redone in the specified order when
// too close to the tolerance), the beliefs, the poll of the caller's Cancel
// between sweeps, and the dispatch over compiled state counts. What differs
// between kernels is the message rule, a small struct:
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
//
// Names: S is the row count of the message table (maxState, or the compiled
// state count K), sn the sender's states, sr the receiver's, `messages` the
// whole table, `out` one message in it, `value` a message being formed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/runReport.h"
#include "core/threads.h"
#include "kernels/messages/detail/messagePassing.h"
#include "kernels/messages/detail/sweepChange.h"
#include "kernels/graph/detail/sweepSchedule.h"
#include "kernels/graph/pairwiseModel.h"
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
  const std::int32_t nEdges32 = g.nEdges;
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
    const auto n32 = static_cast<std::int32_t>(n);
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
        place[j - begin] = S * incoming(edgeEnds, nEdges32, n32, E[j] - 1);
    }
    const auto inAt = [&](Index j) {
      return place != nullptr ? place[j - begin]
                              : S * incoming(edgeEnds, nEdges32, n32, E[j] - 1);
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
      rule.believe(bel, messages + S * incoming(g.edgeEnds, g.nEdges, static_cast<std::int32_t>(n), e),
                   e, sn);
      lift(rule, bel, sn);
    }
    double sum = 0;
    for (Index s = 0; s < sn; ++s) sum += bel[s];
    for (Index s = 0; s < sn; ++s) nodeBel[n + nNodes * s] = bel[s] / sum;
  }
}

// Work on at least this many table entries is spread over the call's threads
// when no team runs the sweeps (no sweeps, or a team would not gain).
constexpr Index spreadFrom = Index{1} << 20;

// part(from, to) over [0, n) in as many parts as threads, on those threads
// when work (entries) is large enough or threads are forced; each part writes
// only its own entries, so the bits are those of one part.
template <class Part>
void spread(ThreadUse threads, Index n, Index work, Part part) noexcept {
  const bool many = threads.count > 1 && (threads.always || work >= spreadFrom);
  const int count = many ? threads.count : 1;
  try {
    parallelFor(count, count, [&](Index k) { part(n * k / count, n * (k + 1) / count); });
  } catch (...) {
    part(0, n);  // every entry is written the same whichever part writes it
  }
}

// What decode asks of the threads that run it: a sweep of the whole table
// (its change added to `lanes`), the beliefs, and the initial messages.
// OneThread does everything on the caller's thread.
template <class Rule, Index K>
struct OneThread {
  const PairwiseModel& g;
  const Rule& rule;
  const Tables& t;
  bool prefetch;
  ThreadUse threads;  // for the beliefs, where the rule has no scratch
  // spare: room for the replaced entries of a message formed in place.
  void sweep(Change mode, double* table, double* spare, double* lanes) const noexcept {
    const auto run = [&]<Change m>() {
      messages::sweep<Rule, K, m>(g, rule, table, t.belief, t.nodeProd, t.columns, spare, lanes,
                                  prefetch, nullptr, 0, g.nNodes);
    };
    if (mode == Change::againstZero) run.template operator()<Change::againstZero>();
    else if (mode == Change::againstReplaced) run.template operator()<Change::againstReplaced>();
    else run.template operator()<Change::none>();
  }
  void beliefs() const noexcept {
    if constexpr (requires { Rule::scratchSize(1, 1); }) {
      messages::beliefs<Rule, K>(g, rule, t.messages, t.nodeBel, t.belief, 0, g.nNodes);
    } else {
      spread(threads, g.nNodes, Index{g.maxState} * 2 * g.nEdges, [&](Index from, Index to) {
        messages::beliefs<Rule, K>(g, rule, t.messages, t.nodeBel, t.belief, from, to);
      });
    }
  }
};

// Up to maxIter sweeps under the stop rule, polling cancel before each, then
// the beliefs. Threads: OneThread or Crew; either runs every step with the
// same bits.
template <class Threads>
RunReport decode(const PairwiseModel& g, const Tables& t, std::int32_t maxIter, const Cancel& cancel,
                   const Threads& threads) noexcept {
  const Index S = g.maxState, count = S * 2 * g.nEdges;
  RunReport report;
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    if (cancel()) {
      report.cancelled = true;
      break;
    }
    double lanes[laneCount] = {};
    const bool first = iter == 0;
    // oldMessages is free scratch until a decision needs the specified order.
    threads.sweep(first ? Change::againstZero : Change::againstReplaced, t.messages,
                  t.oldMessages, lanes);
    report.iterations = iter + 1;
    if (first) {
      // Against zeros, the entries that no sweep stores count too: the
      // message along a self-loop into its second end, which it reads.
      for (Index e = 0; e < g.nEdges; ++e) {
        if (g.edgeEnds[e] != g.edgeEnds[e + g.nEdges]) continue;
        for (Index s = 0; s < g.nStates[g.edgeEnds[e] - 1]; ++s)
          lanes[s % laneCount] += change(t.messages[S * e + s], 0);
      }
    }
    double total = 0;
    for (const double lane : lanes) total += lane;
    const Verdict v = decide(total, count);
    bool below = v == Verdict::below;
    if (v == Verdict::undecided) {
      // Too close to call: the change is redone in the specified order,
      // against the table after the sweep before. That table was
      // overwritten, so it is made again, by the same sweeps from the same
      // start, in oldMessages (zeros before the first sweep). Rare: the sum
      // must lie within a few rounding errors of the tolerance.
      if (first) {
        std::fill(t.oldMessages, t.oldMessages + count, 0.0);
      } else {
        initialMessages(g.edgeEnds, g.nStates, g.maxState, g.nEdges, t.oldMessages, 0, g.nEdges);
        for (std::int32_t k = 0; k < iter; ++k)
          threads.sweep(Change::none, t.oldMessages, nullptr, nullptr);
      }
      below = messageChange(g.maxState, g.nEdges, t.messages, t.oldMessages) <
              convergenceTolerance;
    }
    if (below) {
      report.converged = true;
      break;
    }
  }
  threads.beliefs();
  return report;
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

// A team of threads running decode's steps by a Schedule. Member 0, the
// caller's thread, runs decode itself (through Lead) and hands each step to
// the team: it posts the step, all meet at the barrier, each does its part (a
// sweep stage by stage, a barrier after each), and the last barrier of the
// step is where member 0 reads the team's sums. Each member has its own
// product, columns, spare entries, rule scratch and lanes; the lanes' sum is
// decided by the same bound as one thread's, which holds for the terms summed
// in any order.
template <class Rule, Index K>
class Crew {
  struct Step {
    enum Kind { sweep, beliefs, initial, finish } kind;
    Change mode = Change::none;
    double* table = nullptr;
    bool spare = false;  // whether the sweep may use the members' spare entries
    std::uint64_t number = 0;  // sweeps posted so far, this one included
  };

 public:
  struct alignas(64) Member {
    Rule rule;
    double* nodeProd;
    double* spare;
    Index* columns;
    double lanes[laneCount];
  };

  // done: an entry for each part of the plan.
  Crew(const PairwiseModel& g, const Tables& t, const Schedule& plan, std::vector<Member>& members,
       std::vector<std::atomic<std::uint64_t>>& done, bool equalStates) noexcept
      : g_(g), t_(t), plan_(plan), members_(members), done_(done), equalStates_(equalStates) {}

  // Member 0's side: posts a step and does its part.
  class Lead {
   public:
    Lead(Crew& crew, const Team& team) noexcept : crew_(crew), team_(team) {}
    void sweep(Change mode, double* table, double* spare, double* lanes) const noexcept {
      post(Step{Step::sweep, mode, table, spare != nullptr, ++crew_.sweeps_});
      if (lanes == nullptr) return;
      for (const Member& m : crew_.members_)
        for (Index k = 0; k < laneCount; ++k) lanes[k] += m.lanes[k];
    }
    void beliefs() const noexcept { post(Step{Step::beliefs}); }
    void start() const noexcept { post(Step{Step::initial}); }
    void finish() const noexcept {
      crew_.step_ = Step{Step::finish};
      team_.barrier.wait();
    }

   private:
    void post(const Step& step) const noexcept {
      crew_.step_ = step;
      team_.barrier.wait();
      crew_.part(team_);
    }
    Crew& crew_;
    const Team& team_;
  };

  // The other members' side: their parts of the posted steps until the last.
  void follow(const Team& team) noexcept {
    for (;;) {
      team.barrier.wait();
      if (step_.kind == Step::finish) return;
      part(team);
    }
  }

 private:
  // This member's share of [0, n) split into team.size parts.
  static std::pair<Index, Index> share(const Team& team, Index n) noexcept {
    return {n * team.member / team.size, n * (team.member + 1) / team.size};
  }

  void part(const Team& team) noexcept {
    Member& me = members_[static_cast<std::size_t>(team.member)];
    const Step step = step_;
    if (step.kind == Step::sweep) {
      std::fill(me.lanes, me.lanes + laneCount, 0.0);
      if (step.mode == Change::againstZero) stages<Change::againstZero>(team, me, step);
      else if (step.mode == Change::againstReplaced) stages<Change::againstReplaced>(team, me, step);
      else stages<Change::none>(team, me, step);
      return;
    }
    if (step.kind == Step::beliefs) {
      const auto [from, to] = share(team, g_.nNodes);
      messages::beliefs<Rule, K>(g_, me.rule, t_.messages, t_.nodeBel, t_.belief, from, to);
    } else if (equalStates_) {
      const auto [from, to] = share(team, Index{g_.maxState} * 2 * g_.nEdges);
      std::fill(t_.messages + from, t_.messages + to, 1.0 / g_.maxState);
    } else {
      const auto [from, to] = share(team, g_.nEdges);
      initialMessages(g_.edgeEnds, g_.nStates, g_.maxState, g_.nEdges, t_.messages, from, to);
    }
    team.barrier.wait();
  }

  // The stages of a sweep, in order. Before its part of a stage a member
  // waits for the parts of other members that hold lower neighbours of its
  // nodes to be done in this sweep (done_ holds the sweep each part was last
  // done in), and says when its own part is done; one barrier ends the sweep.
  // A member of a team smaller than planned takes the parts of the missing
  // members too, still stage by stage, so the earliest part not done can
  // always run.
  template <Change mode>
  void stages(const Team& team, Member& me, const Step& step) noexcept {
    const Index width = plan_.members + 1;
    for (Index s = 0; s < plan_.stages(); ++s) {
      for (Index p = team.member; p < plan_.members; p += team.size) {
        const Index from = plan_.bounds[s * width + p], to = plan_.bounds[s * width + p + 1];
        if (from == to) continue;
        const Index part = s * plan_.members + p;
        for (std::int32_t k = plan_.waitFrom[part]; k < plan_.waitFrom[part + 1]; ++k)
          awaitSweep(done_[plan_.waitFor[k]], step.number);
        // A member's turns jump between runs, where the hardware does not
        // follow: the next turn's data is always asked for (on grids too:
        // measured faster there in this order).
        messages::sweep<Rule, K, mode>(g_, me.rule, step.table, t_.belief, me.nodeProd,
                                       me.columns, step.spare ? me.spare : nullptr, me.lanes,
                                       true, plan_.order.data(), from, to);
        done_[part].store(step.number, std::memory_order_release);
        done_[part].notify_all();
      }
    }
    team.barrier.wait();
  }

  const PairwiseModel& g_;
  const Tables& t_;
  const Schedule& plan_;
  std::vector<Member>& members_;
  std::vector<std::atomic<std::uint64_t>>& done_;
  bool equalStates_;
  std::uint64_t sweeps_ = 0;  // member 0's count of the sweeps posted
  // Written by member 0 before the barrier that starts a step, read by all
  // after it.
  Step step_{Step::finish};
};

// The least speed-up, by the cost model of planSweeps, for which a team is
// started.
constexpr double minimumGain = 1.25;

// The whole kernel for one rule on a team of up to nThreads threads, or false
// (having written nothing) when the team would not gain or its memory or
// threads are not to be had.
template <class Rule, Index K>
bool decodeOnTeam(const PairwiseModel& g, const Rule& rule, const Tables& t, std::int32_t maxIter,
                  const Cancel& cancel, ThreadUse threads, bool equalStates,
                  RunReport& report) noexcept {
  using Member = typename Crew<Rule, K>::Member;
  const int nThreads = threads.count;
  // Without sweeps (or edges) there is nothing to share worth a plan.
  if ((nThreads <= 1 && !threads.always) || g.nEdges == 0 || maxIter <= 0) return false;
  try {
    Schedule plan;
    const bool local = edgesLocal(g.V, g.E, g.nNodes);
    const double barrier = threads.always ? 0 : barrierCost / relativeCost<Rule>();
    const double gain =
        planSweeps(g.edgeEnds, g.nStates, g.V, g.E, g.nNodes, g.nEdges, nThreads, barrier,
                   local, plan);
    if (!threads.always && gain < minimumGain) return false;
    // Per member: product, spare entries and the rule's scratch; columns.
    const Index S = g.maxState;
    Index degree = 0;
    for (Index n = 0; n < g.nNodes; ++n) degree = std::max<Index>(degree, g.V[n + 1] - g.V[n]);
    const Index each = 2 * S + threadScratch<Rule>(S, degree);
    std::vector<double> room(static_cast<std::size_t>(each * nThreads));
    std::vector<Index> columns(static_cast<std::size_t>(degree * nThreads));
    std::vector<Member> members;
    members.reserve(static_cast<std::size_t>(nThreads));
    for (int m = 0; m < nThreads; ++m) {
      double* mine = room.data() + each * m;
      members.push_back(Member{threadRule(rule, mine + 2 * S, S), mine, mine + S,
                               columns.data() + degree * m, {}});
    }
    std::vector<std::atomic<std::uint64_t>> done(
        static_cast<std::size_t>(plan.stages() * nThreads));
    Crew<Rule, K> crew(g, t, plan, members, done, equalStates);
    runTeam(nThreads, [&](const Team& team) {
      if (team.member > 0) return crew.follow(team);
      members.erase(members.begin() + team.size, members.end());
      const typename Crew<Rule, K>::Lead lead(crew, team);
      lead.start();
      report = decode(g, t, maxIter, cancel, lead);
      lead.finish();
    });
    return true;
  } catch (...) {
    return false;
  }
}

// The whole kernel for one rule: initial messages, then decode with every
// node's state count compiled in when all nodes have maxState states and
// maxState is one of the common counts; on a team of threads when that
// gains.
template <class Rule>
RunReport runSweeps(const PairwiseModel& g, const Rule& rule, const Tables& t, std::int32_t maxIter,
                      const Cancel& cancel, ThreadUse threads) noexcept {
  const Index S = g.maxState;
  bool equalStates = true;
  for (Index n = 0; n < g.nNodes && equalStates; ++n) equalStates = g.nStates[n] == g.maxState;
  const auto run = [&](auto K) {
    constexpr Index k = decltype(K)::value;
    RunReport report;
    if (decodeOnTeam<Rule, k>(g, rule, t, maxIter, cancel, threads, equalStates, report))
      return report;
    // Every message starts uniform over its receiver's states; with every
    // node at maxState states that is the whole table at 1 / maxState.
    const Index table = S * 2 * g.nEdges;
    spread(threads, equalStates ? table : g.nEdges, table, [&](Index from, Index to) {
      if (equalStates)
        std::fill(t.messages + from, t.messages + to, 1.0 / g.maxState);
      else
        initialMessages(g.edgeEnds, g.nStates, g.maxState, g.nEdges, t.messages, from, to);
    });
    const OneThread<Rule, k> one{g, rule, t, !edgesLocal(g.V, g.E, g.nNodes), threads};
    return decode(g, t, maxIter, cancel, one);
  };
  if (equalStates && S == 2) return run(std::integral_constant<Index, 2>{});
  if (equalStates && S == 3) return run(std::integral_constant<Index, 3>{});
  if (equalStates && S == 4) return run(std::integral_constant<Index, 4>{});
  if (equalStates && S == 5) return run(std::integral_constant<Index, 5>{});
  if (equalStates && S == 8) return run(std::integral_constant<Index, 8>{});
  if (equalStates && S == 16) return run(std::integral_constant<Index, 16>{});
  return run(std::integral_constant<Index, 0>{});
}

}  // namespace orvel::messages
