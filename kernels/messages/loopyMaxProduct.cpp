#include "kernels/messages/loopyMaxProduct.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/arrays.h"
#include "kernels/messages/messagePassing.h"
#include "kernels/messages/sweepChange.h"

namespace orvel {
namespace {

using messages::incoming;

// The change of a sweep is summed while the sweep stores its messages, into
// this many lanes (entry s of a message into lane s mod laneCount) so that
// the sum is no single long chain.
constexpr Index laneCount = 16;

// A new message of at most this many entries is formed on the stack before it
// replaces the old one; a longer one is formed in place.
constexpr Index localStates = 64;

// Nodes of up to this degree have their incoming columns looked up once a turn.
constexpr Index localDegree = 32;

// The change of one entry for the lanes: absDiff(a, b) up to the sign of a
// zero difference, which no sum that starts at +0 can see; branch-free.
inline double change(double a, double b) noexcept { return std::fabs(a - b); }

// The new message before normalisation: for each receiver state s the largest
// of prod[t] * edgePot over the sender's states t, in order, replaced only by
// a strictly greater candidate (a NaN never replaces; a NaN first candidate
// stays). Into the first end the receiver's state indexes the first axis of
// edgePot (a column of the slice per sender state: vectorised over s); into
// the second end the second axis (one maximum per slice column, in turn).
inline void maximiseToFirst(const double* __restrict prod, const double* __restrict pot,
                            Index S, Index sn, Index sr, double* __restrict out) noexcept {
  for (Index s = 0; s < sr; ++s) out[s] = prod[0] * pot[s];
  for (Index t = 1; t < sn; ++t) {
    const double p = prod[t];
    const double* __restrict column = pot + S * t;
    for (Index s = 0; s < sr; ++s) {
      const double candidate = p * column[s];
      out[s] = out[s] < candidate ? candidate : out[s];
    }
  }
}

inline void maximiseToSecond(const double* __restrict prod, const double* __restrict pot,
                             Index S, Index sn, Index sr, double* __restrict out) noexcept {
  for (Index s = 0; s < sr; ++s) {
    const double* __restrict column = pot + S * s;
    double best = prod[0] * column[0];
    for (Index t = 1; t < sn; ++t) {
      const double candidate = prod[t] * column[t];
      best = best < candidate ? candidate : best;
    }
    out[s] = best;
  }
}

inline void maximise(const double* __restrict prod, const double* __restrict pot, Index S,
                     Index sn, Index sr, bool toFirst, double* __restrict out) noexcept {
  if (toFirst)
    maximiseToFirst(prod, pot, S, sn, sr, out);
  else
    maximiseToSecond(prod, pot, S, sn, sr, out);
}

// Asks the memory for what node n's turn reads at scattered places: its edges'
// ends, both message columns of each edge (one comes in, one goes out) and
// each line of the edge's potential. Changes no value. Always inlined: a
// helper that only prefetches may otherwise be dropped as having no effect.
[[gnu::always_inline]] inline void prefetchTurn(const std::int32_t* edgeEnds,
                                                const std::int32_t* V, const std::int32_t* E,
                                                Index n, Index S, Index M, const double* edgePot,
                                                const double* msg) noexcept {
#if defined(__GNUC__)
  for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
    const Index e = E[k] - 1;
    __builtin_prefetch(edgeEnds + e);
    __builtin_prefetch(edgeEnds + M + e);
    __builtin_prefetch(msg + S * e);
    __builtin_prefetch(msg + S * (M + e));
    const double* pot = edgePot + S * S * e;
    for (Index line = 0; line < S * S; line += 8) __builtin_prefetch(pot + line);
  }
#else
  (void)edgeEnds, (void)V, (void)E, (void)n, (void)S, (void)M, (void)edgePot, (void)msg;
#endif
}

// Whether consecutive nodes mostly have their edges near each other's (grids
// and images numbered row by row or column by column): then the hardware
// finds the next turn's data by itself, and prefetchTurn would only cost
// instructions. Compares the j-th edge of a node's group with the j-th of the
// group before, for about 4096 nodes spread over the graph.
bool edgesLocal(const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes) noexcept {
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

// What a sweep adds to the lanes for every entry it stores: its change against
// 0 (the first sweep: the saved table starts all zero), against the entry it
// replaces (a later sweep), or nothing (a replay of earlier sweeps).
enum class Change { againstZero, againstReplaced, none };

// One sweep.
//
// A node's incoming messages do not change during its own turn (it writes only
// messages into other nodes or, along a self-loop, the column it never reads).
// So the product of its potential and the messages before a group of places of
// one edge is kept as a running prefix, and each outgoing product is that
// prefix times the messages after the group, in the same order as the full
// rebuild. A self-loop's two places give the same message twice: it is formed
// and stored once, so every stored column is stored once per sweep.
//
// K > 0: every node has K states, known at compile time, and the products
// live in registers; K = 0: any counts, products in the scratch (the node's
// belief column is free until the beliefs are formed).
template <Index K, Change mode>
void sweep(const double* __restrict nodePot, const double* __restrict edgePot,
           const std::int32_t* __restrict edgeEnds, const std::int32_t* __restrict nStates,
           const std::int32_t* __restrict V, const std::int32_t* __restrict E, Index nNodes,
           Index maxState, std::int32_t nEdges, double* __restrict msg,
           double* __restrict belief, double* __restrict nodeProd, double* __restrict spare,
           double* __restrict lanes, bool prefetch) noexcept {
  const Index M = nEdges, S = K > 0 ? K : maxState;
  double prefixK[K > 0 ? K : 1], productK[K > 0 ? K : 1], value[K > 0 ? K : localStates];
  Index listed[localDegree];
  for (Index n = 0; n < nNodes; ++n) {
    if (prefetch && n + 1 < nNodes) prefetchTurn(edgeEnds, V, E, n + 1, S, M, edgePot, msg);
    const Index begin = V[n] - 1, end = V[n + 1] - 1;
    if (begin == end) continue;
    const auto n32 = static_cast<std::int32_t>(n);
    const Index sn = K > 0 ? K : nStates[n];
    double* __restrict prefix = K > 0 ? prefixK : belief + S * n;
    double* __restrict product = K > 0 ? productK : nodeProd;
    for (Index s = 0; s < sn; ++s) prefix[s] = nodePot[n + nNodes * s];
    // Offset of the message coming in at each place, looked up once per turn
    // for a node of modest degree.
    const bool isListed = end - begin <= localDegree;
    if (isListed) {
      for (Index j = begin; j < end; ++j)
        listed[j - begin] = S * incoming(edgeEnds, nEdges, n32, E[j] - 1);
    }
    const auto inAt = [&](Index j) {
      return isListed ? listed[j - begin] : S * incoming(edgeEnds, nEdges, n32, E[j] - 1);
    };

    for (Index k = begin; k < end;) {
      const std::int32_t e = E[k] - 1;
      Index next = k + 1;
      if (next < end && E[next] - 1 == e) ++next;

      const double* __restrict prod = prefix;
      if (next < end) {
        for (Index s = 0; s < sn; ++s) product[s] = prefix[s];
        for (Index j = next; j < end; ++j) {
          const double* __restrict in = msg + inAt(j);
          for (Index s = 0; s < sn; ++s) product[s] *= in[s];
        }
        prod = product;
      }

      // The message comes in at column e exactly when n is the second end, and
      // then goes out to the first end at column nEdges + e.
      const Index inCol = inAt(k);
      const bool toFirst = inCol == S * e;
      const Index sr = K > 0 ? K : nStates[edgeEnds[e + (toFirst ? 0 : M)] - 1];
      double* __restrict out = msg + (toFirst ? S * (M + e) : S * e);
      const double* __restrict pot = edgePot + S * S * e;
      if (sr <= (K > 0 ? K : localStates)) {
        maximise(prod, pot, S, sn, sr, toFirst, value);
        messages::normalise(value, sr);
        for (Index s = 0; s < sr; ++s) {
          if constexpr (mode != Change::none)
            lanes[s % laneCount] += change(value[s], mode == Change::againstZero ? 0 : out[s]);
          out[s] = value[s];
        }
      } else {
        if constexpr (mode == Change::againstReplaced) {
          for (Index s = 0; s < sr; ++s) spare[s] = out[s];
        }
        maximise(prod, pot, S, sn, sr, toFirst, out);
        messages::normalise(out, sr);
        if constexpr (mode != Change::none) {
          for (Index s = 0; s < sr; ++s)
            lanes[s % laneCount] += change(out[s], mode == Change::againstZero ? 0 : spare[s]);
        }
      }

      if (next < end) {
        const double* __restrict in = msg + inCol;
        for (Index j = k; j < next; ++j)
          for (Index s = 0; s < sn; ++s) prefix[s] *= in[s];
      }
      k = next;
    }
  }
}

// The beliefs: each node's potential times all its incoming messages, in
// incidence order, normalised over its states. With K known the product is
// formed in registers rather than in the belief column: the same operations
// in the same order.
template <Index K>
void beliefs(const double* __restrict nodePot, const std::int32_t* __restrict edgeEnds,
             const std::int32_t* __restrict nStates, const std::int32_t* __restrict V,
             const std::int32_t* __restrict E, Index nNodes, Index maxState,
             std::int32_t nEdges, const double* __restrict msg, double* __restrict nodeBel,
             double* __restrict belief) noexcept {
  const Index S = K > 0 ? K : maxState;
  double belK[K > 0 ? K : 1];
  for (Index n = 0; n < nNodes; ++n) {
    const Index sn = K > 0 ? K : nStates[n];
    double* __restrict bel = K > 0 ? belK : belief + S * n;
    for (Index s = 0; s < sn; ++s) bel[s] = nodePot[n + nNodes * s];
    for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
      const double* __restrict in =
          msg + S * incoming(edgeEnds, nEdges, static_cast<std::int32_t>(n), E[k] - 1);
      for (Index s = 0; s < sn; ++s) bel[s] *= in[s];
    }
    double sum = 0;
    for (Index s = 0; s < sn; ++s) sum += bel[s];
    for (Index s = 0; s < sn; ++s) nodeBel[n + nNodes * s] = bel[s] / sum;
  }
}

template <Index K>
void decode(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
            const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
            std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
            std::int32_t maxIter, double* nodeBel, double* belief, double* oldMessages,
            double* msg, double* nodeProd) noexcept {
  const Index S = maxState, count = S * 2 * nEdges;
  const bool prefetch = !edgesLocal(V, E, nNodes);
  // spare: room for the replaced entries of a message formed in place.
  const auto run = [&](Change mode, double* table, double* spare, double* lanes) {
    if (mode == Change::againstZero)
      sweep<K, Change::againstZero>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes,
                                    maxState, nEdges, table, belief, nodeProd, spare, lanes, prefetch);
    else if (mode == Change::againstReplaced)
      sweep<K, Change::againstReplaced>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes,
                                        maxState, nEdges, table, belief, nodeProd, spare, lanes, prefetch);
    else
      sweep<K, Change::none>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState,
                             nEdges, table, belief, nodeProd, spare, lanes, prefetch);
  };
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    double lanes[laneCount] = {};
    const bool first = iter == 0;
    // oldMessages is free scratch until a decision needs the specified order
    // (the first sweep leaves it all zero).
    run(first ? Change::againstZero : Change::againstReplaced, msg, oldMessages, lanes);
    if (first) {
      // Against zeros, the entries that no sweep stores count too: the
      // message along a self-loop into its first end.
      for (Index e = 0; e < nEdges; ++e) {
        if (edgeEnds[e] != edgeEnds[e + nEdges]) continue;
        for (Index s = 0; s < nStates[edgeEnds[e] - 1]; ++s)
          lanes[s % laneCount] += change(msg[S * e + s], 0);
      }
    }
    double total = 0;
    for (const double lane : lanes) total += lane;
    const messages::Verdict v = messages::decide(total, count);
    if (v == messages::Verdict::below) break;
    if (v == messages::Verdict::notBelow) continue;
    // Too close to call: the change is redone in the specified order, against
    // the table after the sweep before. That table was overwritten, so it is
    // made again, by the same sweeps from the same start, in oldMessages
    // (zeros before the first sweep: the scratch still holds them). Rare: the
    // sum must lie within a few rounding errors of the tolerance.
    if (!first) {
      // Zeros first: as spare the table may hold anything, and rows beyond a
      // receiver's states count in the specified sum.
      std::fill(oldMessages, oldMessages + count, 0.0);
      messages::initialMessages(edgeEnds, nStates, maxState, nEdges, oldMessages);
      for (std::int32_t k = 0; k < iter; ++k) run(Change::none, oldMessages, nullptr, nullptr);
    }
    if (messages::messageChange(maxState, nEdges, msg, oldMessages) <
        messages::convergenceTolerance)
      break;
  }
  beliefs<K>(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, msg, nodeBel, belief);
}

}  // namespace

void loopyMaxProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* belief, double* oldMessages,
                     double* msg, double* nodeProd) noexcept {
  const Index S = maxState;
  bool equalStates = true;
  for (Index n = 0; n < nNodes && equalStates; ++n) equalStates = nStates[n] == maxState;
  // Every message starts uniform over its receiver's states; with every node
  // at maxState states that is the whole table at 1 / maxState.
  if (equalStates)
    std::fill(msg, msg + S * 2 * nEdges, 1.0 / maxState);
  else
    messages::initialMessages(edgeEnds, nStates, maxState, nEdges, msg);
  const auto run = [&](auto K) {
    decode<decltype(K)::value>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState,
                               nEdges, maxIter, nodeBel, belief, oldMessages, msg, nodeProd);
  };
  if (equalStates && S == 2) run(std::integral_constant<Index, 2>{});
  else if (equalStates && S == 3) run(std::integral_constant<Index, 3>{});
  else if (equalStates && S == 4) run(std::integral_constant<Index, 4>{});
  else if (equalStates && S == 5) run(std::integral_constant<Index, 5>{});
  else if (equalStates && S == 8) run(std::integral_constant<Index, 8>{});
  else if (equalStates && S == 16) run(std::integral_constant<Index, 16>{});
  else run(std::integral_constant<Index, 0>{});
}

}  // namespace orvel
