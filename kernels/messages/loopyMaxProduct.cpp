#include "kernels/messages/loopyMaxProduct.h"

#include <cmath>
#include <type_traits>

#include "core/arrays.h"
#include "kernels/messages/messagePassing.h"
#include "kernels/messages/sweepChange.h"

namespace orvel {
namespace {

using messages::incoming;

// Changes of the stored entries are summed into this many lanes (entry s of a
// message into lane s mod laneCount), so the sum is no one long chain.
constexpr Index laneCount = 16;

// The change of one entry for the tracked sum: absDiff(a, b) up to the sign
// of a zero difference, which no sum starting at +0 can see; branch-free.
inline double change(double a, double b) noexcept { return std::fabs(a - b); }

// The new message before normalisation: for each receiver state s the largest
// of prod[t] * edgePot over the sender's states t, in order, replaced only by
// a strictly greater candidate (a NaN never replaces; a NaN first candidate
// stays). The receiver's state indexes the first axis of edgePot when the
// message goes to the first end, the second axis otherwise.
template <Index K>
inline void maximise(const double* __restrict prod, const double* __restrict pot, Index S,
                     Index sn, Index sr, bool toFirst, double* __restrict out) noexcept {
  const Index sStride = toFirst ? 1 : S, tStride = toFirst ? S : 1;
  for (Index s = 0; s < sr; ++s) out[s] = prod[0] * pot[s * sStride];
  for (Index t = 1; t < sn; ++t) {
    const double p = prod[t];
    const double* __restrict row = pot + t * tStride;
    for (Index s = 0; s < sr; ++s) {
      const double candidate = p * row[s * sStride];
      out[s] = out[s] < candidate ? candidate : out[s];
    }
  }
}

// Stores a new message over the old one; with track, saves the old one and
// adds the change of each entry to its lane.
template <Index K, bool track>
inline void store(const double* __restrict value, Index sr, double* __restrict out,
                  double* __restrict old, double* __restrict lanes) noexcept {
  for (Index s = 0; s < sr; ++s) {
    if constexpr (track) {
      old[s] = out[s];
      lanes[s % laneCount] += change(value[s], out[s]);
    }
    out[s] = value[s];
  }
}

// A node's incoming messages do not change during its own turn (it writes only
// messages into other nodes, or, along a self-loop, the column it never
// reads). So the product of its potential and the messages before a group of
// places of one edge is kept as a running prefix, and each outgoing product
// is that prefix times the messages after the group, in the same order as the
// full rebuild. A self-loop's two places give the same message twice; it is
// formed and stored once.
//
// K > 0: every node has K states, known at compile time. track: sum the
// change of each stored entry into lanes, saving the replaced entries into
// oldMessages.
template <Index K, bool track>
void sweep(const double* __restrict nodePot, const double* __restrict edgePot,
           const std::int32_t* __restrict edgeEnds, const std::int32_t* __restrict nStates,
           const std::int32_t* __restrict V, const std::int32_t* __restrict E, Index nNodes,
           Index maxState, std::int32_t nEdges, double* __restrict belief,
           double* __restrict oldMessages, double* __restrict msg,
           double* __restrict nodeProd, double* __restrict lanes) noexcept {
  const Index M = nEdges, S = K > 0 ? K : maxState;
  // With K known the running products live in registers; otherwise in the
  // scratch (the belief column of the node is free until the beliefs).
  double prefixK[K > 0 ? K : 1], prodK[K > 0 ? K : 1];
  for (Index n = 0; n < nNodes; ++n) {
    const Index begin = V[n] - 1, end = V[n + 1] - 1;
    if (begin == end) continue;
    const Index sn = K > 0 ? K : nStates[n];
    double* __restrict prefix = K > 0 ? prefixK : belief + S * n;
    double* __restrict product = K > 0 ? prodK : nodeProd;
    for (Index s = 0; s < sn; ++s) prefix[s] = nodePot[n + nNodes * s];

    for (Index k = begin; k < end;) {
      const std::int32_t e = E[k] - 1;
      Index next = k + 1;
      if (next < end && E[next] - 1 == e) ++next;

      const double* __restrict prod = prefix;
      if (next < end) {
        for (Index s = 0; s < sn; ++s) product[s] = prefix[s];
        for (Index j = next; j < end; ++j) {
          const double* __restrict in = msg + S * incoming(edgeEnds, nEdges, static_cast<std::int32_t>(n), E[j] - 1);
          for (Index s = 0; s < sn; ++s) product[s] *= in[s];
        }
        prod = product;
      }

      const Index a = edgeEnds[e] - 1, b = edgeEnds[e + M] - 1;
      const bool toFirst = n == b;
      const Index sr = K > 0 ? K : nStates[toFirst ? a : b];
      const Index col = S * (toFirst ? M + e : Index{e});
      if constexpr (K > 0) {
        double value[K];
        maximise<K>(prod, edgePot + S * S * e, S, K, K, toFirst, value);
        messages::normalise(value, K);
        store<K, track>(value, K, msg + col, oldMessages + col, lanes);
      } else {
        // No room for the new message beside the table: the replaced one is
        // saved first, and the new one formed in place.
        if constexpr (track) {
          for (Index s = 0; s < sr; ++s) oldMessages[col + s] = msg[col + s];
        }
        maximise<K>(prod, edgePot + S * S * e, S, sn, sr, toFirst, msg + col);
        messages::normalise(msg + col, sr);
        if constexpr (track) {
          for (Index s = 0; s < sr; ++s)
            lanes[s % laneCount] += change(msg[col + s], oldMessages[col + s]);
        }
      }

      if (next < end) {
        const double* __restrict in = msg + S * incoming(edgeEnds, nEdges, static_cast<std::int32_t>(n), e);
        for (Index j = k; j < next; ++j)
          for (Index s = 0; s < sn; ++s) prefix[s] *= in[s];
      }
      k = next;
    }
  }
}

template <Index K>
void decode(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
            const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
            std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
            std::int32_t maxIter, double* belief, double* oldMessages, double* msg,
            double* nodeProd) noexcept {
  const Index count = Index{maxState} * 2 * nEdges;
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    double lanes[laneCount] = {};
    bool below;
    if (iter == 0) {
      // oldMessages still holds zeros, not the initial messages.
      sweep<K, false>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges,
                      belief, oldMessages, msg, nodeProd, lanes);
      below = messages::firstChangeBelow(maxState, nEdges, msg, oldMessages);
    } else {
      sweep<K, true>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges,
                     belief, oldMessages, msg, nodeProd, lanes);
      double total = 0;
      for (const double lane : lanes) total += lane;
      const messages::Verdict v = messages::decide(total, count);
      below = v == messages::Verdict::undecided
                  ? messages::messageChange(maxState, nEdges, msg, oldMessages) <
                        messages::convergenceTolerance
                  : v == messages::Verdict::below;
    }
    if (below) break;
  }
}

}  // namespace

void loopyMaxProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* belief, double* oldMessages,
                     double* msg, double* nodeProd) noexcept {
  const Index S = maxState;
  messages::initialMessages(edgeEnds, nStates, maxState, nEdges, msg);

  bool equalStates = true;
  for (Index n = 0; n < nNodes && equalStates; ++n) equalStates = nStates[n] == maxState;
  const auto run = [&](auto K) {
    decode<decltype(K)::value>(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState,
                               nEdges, maxIter, belief, oldMessages, msg, nodeProd);
  };
  if (equalStates && S == 2) run(std::integral_constant<Index, 2>{});
  else if (equalStates && S == 3) run(std::integral_constant<Index, 3>{});
  else if (equalStates && S == 4) run(std::integral_constant<Index, 4>{});
  else if (equalStates && S == 5) run(std::integral_constant<Index, 5>{});
  else if (equalStates && S == 8) run(std::integral_constant<Index, 8>{});
  else if (equalStates && S == 16) run(std::integral_constant<Index, 16>{});
  else run(std::integral_constant<Index, 0>{});

  for (Index n = 0; n < nNodes; ++n) {
    const Index sn = nStates[n];
    double* bel = belief + S * n;
    for (Index s = 0; s < sn; ++s) bel[s] = nodePot[at(n, s, nNodes)];
    for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
      const double* in = msg + S * incoming(edgeEnds, nEdges, static_cast<std::int32_t>(n), E[k] - 1);
      for (Index s = 0; s < sn; ++s) bel[s] *= in[s];
    }
    double sum = 0;
    for (Index s = 0; s < sn; ++s) {
      nodeBel[at(n, s, nNodes)] = bel[s];
      sum += bel[s];
    }
    for (Index s = 0; s < sn; ++s) nodeBel[at(n, s, nNodes)] /= sum;
  }
}

}  // namespace orvel
