#include "kernels/messages/treeReweightedMaxProduct.h"

#include <cmath>
#include <type_traits>

#include "kernels/messages/messagePassing.h"
#include "kernels/messages/sweepChange.h"

namespace orvel {
namespace {

// pow(x, exponent) of an edge potential. C's pow returns exactly 1 for a base
// of 1 and any exponent but a signalling NaN, so the call is skipped there:
// Potts tables are mostly 1s.
[[gnu::always_inline]] inline double power(double x, double exponent) {
  return x == 1 && exponent == exponent ? 1.0 : std::pow(x, exponent);
}

// The new message into a receiver with Sr states from a sender with St states
// and product prod: msg(s) = max over t of prod(t) * pow(pot(t, s), exponent),
// pot the edge's block with the sender's state on the first axis when the
// sender is the first end. The entry starts at t = 0 and takes a later
// candidate only when strictly greater: a NaN candidate never wins, a NaN
// start stays. t runs outside so the receiver states are independent lanes.
template <bool senderFirst>
[[gnu::always_inline]] inline void maximise(const double* prod, const double* pot, Index M, Index St, Index Sr,
              double exponent, double* msg) {
  const Index tStride = senderFirst ? 1 : M;
  const Index sStride = senderFirst ? M : 1;
  const double p0 = prod[0];
  for (Index s = 0; s < Sr; ++s) msg[s] = p0 * power(pot[s * sStride], exponent);
  for (Index t = 1; t < St; ++t) {
    const double pt = prod[t];
    const double* row = pot + t * tStride;
    for (Index s = 0; s < Sr; ++s) {
      const double candidate = pt * power(row[s * sStride], exponent);
      msg[s] = msg[s] < candidate ? candidate : msg[s];
    }
  }
}

// maximise for a sender with many states, same results with fewer powers.
// With U(s) = pow(max over t of |pot(t, s)|, exponent) * (1 + 2^-40), every
// pow(pot(t, s), exponent) is at most U(s): pow grows with |x| for a positive
// exponent, and the computed powers lie far within 2^-40 of the exact ones.
// So for prod(t) >= 0 the candidate of t is at most prod(t) * U(s), and when
// that is <= the largest candidate formed so far (> 0), t cannot raise the
// maximum, and if it equals it, it has the maximum's bits. The sender states
// are tried by descending product, so the first such t ends the entry. NaN
// candidates never win, so their states are not tried; t = 0 is always
// formed, and a NaN there ends the entry. A maximum of 0 or below is formed
// again in the plain order, whose first occurrence decides the sign of a
// zero. order: St - 1 doubles of scratch, which hold the tried states (small
// integers, exact). Returns false, having written nothing, when a product is
// negative.
template <bool senderFirst>
bool maximiseBounded(const double* prod, const double* pot, Index M, Index St, Index Sr,
                     double exponent, double* msg, double* order) {
  const Index tStride = senderFirst ? 1 : M;
  const Index sStride = senderFirst ? M : 1;
  if (prod[0] < 0) return false;
  Index count = 0;
  for (Index t = 1; t < St; ++t) {
    const double p = prod[t];
    if (p < 0) return false;
    if (p != p) continue;
    Index j = count++;
    for (; j > 0 && prod[static_cast<Index>(order[j - 1])] < p; --j) order[j] = order[j - 1];
    order[j] = static_cast<double>(t);
  }
  for (Index s = 0; s < Sr; ++s) {
    const double* col = pot + s * sStride;
    double entry = prod[0] * power(col[0], exponent);
    if (entry != entry) {
      msg[s] = entry;
      continue;
    }
    double top = 0;
    for (Index t = 0; t < St; ++t) top = std::fmax(top, std::fabs(col[t * tStride]));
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
      for (Index t = 1; t < St; ++t) {
        const double candidate = prod[t] * power(col[t * tStride], exponent);
        entry = entry < candidate ? candidate : entry;
      }
    }
    msg[s] = entry;
  }
  return true;
}

// Below this many sender states the bound costs more powers than it saves.
constexpr Index boundFrom = 6;

// Asks the cache for what node n's turn reads at random places: its edges'
// ends and weights, both message columns and the potential block of each
// edge. On a graph without locality the turn otherwise waits on memory.
// Inlined by force: the compiler finds a call that only prefetches free of
// effects and drops it. Compilers without the builtin skip the hints.
[[gnu::always_inline]] inline void prefetchTurn(std::int32_t n, const double* edgePot,
                                                const std::int32_t* edgeEnds,
                                                const std::int32_t* V, const std::int32_t* E,
                                                const double* edgeWeights, Index M,
                                                std::int32_t nEdges, const double* messages) {
#if defined(__GNUC__) || defined(__clang__)
  constexpr Index line = 64 / sizeof(double);
  for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
    const Index e = E[k] - 1;
    __builtin_prefetch(edgeEnds + e);
    __builtin_prefetch(edgeEnds + e + nEdges);
    __builtin_prefetch(edgeWeights + e);
    __builtin_prefetch(messages + M * e);
    __builtin_prefetch(messages + M * (nEdges + e));
    const double* pot = edgePot + M * M * e;
    for (Index i = 0; i < M * M; i += line) __builtin_prefetch(pot + i);
  }
#else
  (void)n, (void)edgePot, (void)edgeEnds, (void)V, (void)E, (void)edgeWeights, (void)M,
      (void)nEdges, (void)messages;
#endif
}

// One sweep. A node's incoming messages stay fixed during its own turn (it
// writes only messages into its neighbours), so each weighted factor
// pow(message, w) is taken once per turn and shared by all its outgoing
// messages, the product of the factors before a position is kept as a running
// prefix, and the dividing factor pow(message, 1 - w) is the weighted factor
// itself when 1 - w equals w.
// K > 0: every node has K = maxState states, known when compiled, so the
// short loops over states unroll.
template <bool track, Index K>
void sweep(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
           const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
           const double* edgeWeights, std::int32_t nNodes, Index maxState, std::int32_t nEdges,
           double* messages, double* oldMessages, double* nodeProd, double* prefix, double* msg,
           double* lanes, double* divisor, double* factors, Index* columns) {
  const Index M = K ? K : maxState;
  for (std::int32_t n = 0; n < nNodes; ++n) {
    if (n + 1 < nNodes)
      prefetchTurn(n + 1, edgePot, edgeEnds, V, E, edgeWeights, M, nEdges, messages);
    const Index Sn = K ? K : nStates[n];
    const std::int32_t* En = E + (V[n] - 1);
    const Index d = V[n + 1] - V[n];
    for (Index j = 0; j < d; ++j) {
      const std::int32_t e = En[j] - 1;
      columns[j] = M * messages::incoming(edgeEnds, nEdges, n, e);
      const double* in = messages + columns[j];
      double* factor = factors + M * j;
      for (Index s = 0; s < Sn; ++s) factor[s] = std::pow(in[s], edgeWeights[e]);
    }
    for (Index s = 0; s < Sn; ++s) prefix[s] = nodePot[at(n, s, nNodes)];

    for (Index k = 0; k < d;) {
      const std::int32_t e = En[k] - 1;
      // A group ascends, so a self-loop's two entries are neighbours; both
      // send the same message, which is stored once.
      Index next = k + 1;
      if (next < d && En[next] - 1 == e) ++next;

      const double w = edgeWeights[e];
      const double divExponent = 1 - w;
      for (Index s = 0; s < Sn; ++s) nodeProd[s] = prefix[s];
      // pow(x, 0) is 1 for every x but a signalling NaN, which no message
      // is, and x / 1 is x: a weight of 1 divides by nothing.
      if (divExponent != 0) {
        const double* div = factors + M * k;
        if (divExponent != w) {
          const double* in = messages + columns[k];
          for (Index s = 0; s < Sn; ++s) divisor[s] = std::pow(in[s], divExponent);
          div = divisor;
        }
        for (Index j = k; j < next; ++j) {  // each entry of a self-loop divides
          for (Index s = 0; s < Sn; ++s) nodeProd[s] = nodeProd[s] / div[s];
        }
      }
      for (Index j = next; j < d; ++j) {
        const double* factor = factors + M * j;
        for (Index s = 0; s < Sn; ++s) nodeProd[s] = nodeProd[s] * factor[s];
      }

      const std::int32_t a = edgeEnds[e] - 1;
      const std::int32_t b = edgeEnds[e + Index{nEdges}] - 1;
      const double* pot = edgePot + M * M * e;
      // The divisor has been used up; the bounded maximisation orders the
      // sender states in its place.
      Index column, Sr;
      if (n == b) {
        column = M * (Index{nEdges} + e);
        Sr = K ? K : nStates[a];
        if (!(Sn >= boundFrom && 1 / w > 0 &&
              maximiseBounded<false>(nodeProd, pot, M, Sn, Sr, 1 / w, msg, divisor)))
          maximise<false>(nodeProd, pot, M, Sn, Sr, 1 / w, msg);
      } else {
        column = M * e;
        Sr = K ? K : nStates[b];
        if (!(Sn >= boundFrom && 1 / w > 0 &&
              maximiseBounded<true>(nodeProd, pot, M, Sn, Sr, 1 / w, msg, divisor)))
          maximise<true>(nodeProd, pot, M, Sn, Sr, 1 / w, msg);
      }
      messages::normalise(msg, Sr);
      double* out = messages + column;
      if constexpr (track) {
        double* saved = oldMessages + column;
        for (Index s = 0; s < Sr; ++s) {
          saved[s] = out[s];
          lanes[s] += absDiff(msg[s], out[s]);
        }
      }
      for (Index s = 0; s < Sr; ++s) out[s] = msg[s];

      if (next < d) {
        for (Index j = k; j < next; ++j) {
          const double* factor = factors + M * j;
          for (Index s = 0; s < Sn; ++s) prefix[s] = prefix[s] * factor[s];
        }
      }
      k = next;
    }
  }
}

// Up to maxIter sweeps with the stop rule: the first sweep's change is
// measured against the zero table, later ones are summed while storing.
template <Index K>
void sweeps(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
            const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
            const double* edgeWeights, std::int32_t nNodes, std::int32_t maxState,
            std::int32_t nEdges, std::int32_t maxIter, double* messages, double* oldMessages,
            double* nodeProd, double* work, Index* columns) {
  const Index M = maxState;
  double* prefix = work;
  double* msg = work + M;
  double* lanes = work + 2 * M;
  double* divisor = work + 3 * M;
  double* factors = work + 4 * M;
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    bool below;
    if (iter == 0) {
      sweep<false, K>(nodePot, edgePot, edgeEnds, nStates, V, E, edgeWeights, nNodes, M, nEdges,
                      messages, oldMessages, nodeProd, prefix, msg, lanes, divisor, factors,
                      columns);
      below = messages::firstChangeBelow(maxState, nEdges, messages, oldMessages);
    } else {
      for (Index s = 0; s < M; ++s) lanes[s] = 0;
      sweep<true, K>(nodePot, edgePot, edgeEnds, nStates, V, E, edgeWeights, nNodes, M, nEdges,
                     messages, oldMessages, nodeProd, prefix, msg, lanes, divisor, factors,
                     columns);
      below = messages::trackedChangeBelow(lanes, maxState, nEdges, messages, oldMessages);
    }
    if (below) break;
  }
}

}  // namespace

std::int32_t longestGroup(const std::int32_t* V, std::int32_t nNodes) noexcept {
  std::int32_t longest = 0;
  for (std::int32_t n = 0; n < nNodes; ++n) {
    if (V[n + 1] - V[n] > longest) longest = V[n + 1] - V[n];
  }
  return longest;
}

void treeReweightedMaxProduct(const double* nodePot, const double* edgePot,
                              const std::int32_t* edgeEnds, const std::int32_t* nStates,
                              const std::int32_t* V, const std::int32_t* E,
                              const double* edgeWeights, std::int32_t nNodes,
                              std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                              double* nodeBel, double* belief, double* oldMessages,
                              double* messages, double* nodeProd, double* work,
                              Index* columns) noexcept {
  const Index M = maxState;
  messages::initialMessages(edgeEnds, nStates, maxState, nEdges, messages);
  bool uniform = true;
  for (std::int32_t n = 0; n < nNodes && uniform; ++n) uniform = nStates[n] == maxState;
  const std::int32_t K = uniform ? maxState : 0;
  auto run = [&](auto k) {
    sweeps<decltype(k)::value>(nodePot, edgePot, edgeEnds, nStates, V, E, edgeWeights, nNodes,
                               maxState, nEdges, maxIter, messages, oldMessages, nodeProd, work,
                               columns);
  };
  switch (K) {
    case 2: run(std::integral_constant<Index, 2>{}); break;
    case 3: run(std::integral_constant<Index, 3>{}); break;
    case 4: run(std::integral_constant<Index, 4>{}); break;
    case 5: run(std::integral_constant<Index, 5>{}); break;
    default: run(std::integral_constant<Index, 0>{}); break;
  }

  for (std::int32_t n = 0; n < nNodes; ++n) {
    const Index Sn = nStates[n];
    double* bel = belief + M * n;
    for (Index s = 0; s < Sn; ++s) bel[s] = nodePot[at(n, s, nNodes)];
    for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
      const std::int32_t e = E[k] - 1;
      const double* in = messages + M * messages::incoming(edgeEnds, nEdges, n, e);
      for (Index s = 0; s < Sn; ++s) bel[s] = bel[s] * std::pow(in[s], edgeWeights[e]);
    }
    double sum = 0;
    for (Index s = 0; s < Sn; ++s) sum += bel[s];
    for (Index s = 0; s < Sn; ++s) nodeBel[at(n, s, nNodes)] = bel[s] / sum;
  }
}

}  // namespace orvel
