#include "kernels/conditional/featurePotentials.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/arrays.h"
#include "core/vectorMath.h"

namespace orvel {

// Each entry's score only needs its own features added in ascending f, so
// the entries are visited in whatever order reads memory best. Nodes go in
// blocks: for each feature, one contiguous run of the map and of the block's
// scores (kept in L1 across features) per state, one feature value per node.
// Edges go in blocks too, one edge at a time: for each feature, the slice of
// the map is laid out as the edge's slice of edgePot. A block's scores are
// exponentiated in one expArray call as soon as they are complete, while
// still in cache: every entry of the block, then the entries of states that
// do not exist are set back to 0 (exp gives each its exact bits, and an
// entry of a missing state ends as 0 whether or not it was exponentiated).
namespace {

constexpr Index nodeBlock = 128, edgeBlock = 64;
constexpr Index tableCapacity = 2048;  // edge entries x features of a tied edge table

template <bool check>
[[gnu::always_inline]] inline bool potentialsBody(const double* params, Index nParams, const double* nodeFeatures,
                const double* edgeFeatures, const std::int32_t* nodeMap,
                const std::int32_t* edgeMap, const std::int32_t* nStates,
                const std::int32_t* edgeEnds, Index N, Index M, Index S, Index I,
                Index nNodeFeatures, Index nEdgeFeatures, Index t, double* nodePot,
                double* edgePot) noexcept {
  const Index SS = S * S;
  bool inRange = true;

  const Index nodeStride = I * nNodeFeatures;  // between nodes, for one feature
  for (Index begin = 0; begin < N; begin += nodeBlock) {
    const Index end = begin + nodeBlock < N ? begin + nodeBlock : N;
    bool full = true;
    for (Index n = begin; n < end; ++n) full &= nStates[n] == S;
    for (Index f = 0; f < nNodeFeatures; ++f) {
      // The block's values of feature f, read once for all states.
      double value[nodeBlock];
      const double* x = nodeFeatures + t + I * f;
      for (Index n = begin; n < end; ++n) value[n - begin] = x[n * nodeStride];
      for (Index s = 0; s < S; ++s) {
        const std::int32_t* map = nodeMap + N * (s + S * f);
        double* score = nodePot + N * s;
        if (full) {
          // A column of the block that names one parameter throughout (maps
          // tied across nodes) needs no entry read one by one: the same
          // multiplies and adds with that parameter, or none at all.
          const std::int32_t p = map[begin];
          bool same = true;
          for (Index n = begin; n < end; ++n) same &= map[n] == p;
          if (same) {
            if (p <= 0) continue;
            if (check && p > nParams) {
              inRange = false;
              continue;
            }
            const double weight = params[p - 1];
            for (Index n = begin; n < end; ++n) score[n] += weight * value[n - begin];
            continue;
          }
        }
        for (Index n = begin; n < end; ++n) {
          if (!full && s >= nStates[n]) continue;
          const std::int32_t p = map[n];
          if (p <= 0) continue;
          if (check && p > nParams) {
            inRange = false;
            continue;
          }
          score[n] += params[p - 1] * value[n - begin];
        }
      }
    }
    for (Index s = 0; s < S; ++s) {
      double* score = nodePot + N * s;
      expArray(score + begin, score + begin, end - begin);
      if (!full)
        for (Index n = begin; n < end; ++n)
          if (s >= nStates[n]) score[n] = 0;
    }
  }

  const Index edgeMapStride = SS * M;  // between features of one edge entry

  // Tied edge maps: an edge whose slices (every state existing) equal those
  // of the first such edge takes its parameter values from a table of that
  // edge's, feature by feature over the slice, instead of gathering them
  // entry by entry. An entry that maps none weighs 0 there: adding 0 times
  // a finite value leaves a score as it is (a score is never -0, since it
  // starts from +0), and a non-finite value goes through the flags instead.
  Index ref = 0;
  while (ref < M && (nStates[edgeEnds[ref] - 1] != S || nStates[edgeEnds[ref + M] - 1] != S))
    ++ref;
  const bool useTable = ref < M && SS * nEdgeFeatures <= tableCapacity;
  double table[tableCapacity];
  bool on[tableCapacity];
  if (useTable) {
    for (Index f = 0; f < nEdgeFeatures; ++f) {
      const std::int32_t* slice = edgeMap + SS * ref + edgeMapStride * f;
      for (Index c = 0; c < SS; ++c) {
        const std::int32_t p = slice[c];
        if (check && p > nParams) inRange = false;
        on[SS * f + c] = p > 0 && (!check || p <= nParams);
        table[SS * f + c] = on[SS * f + c] ? params[p - 1] : 0;
      }
    }
  }
  auto sameAsRef = [&](Index e) {
    for (Index f = 0; f < nEdgeFeatures; ++f) {
      const std::int32_t* slice = edgeMap + edgeMapStride * f;
      if (SS <= 8) {  // a few entries: no call
        for (Index c = 0; c < SS; ++c)
          if (slice[SS * e + c] != slice[SS * ref + c]) return false;
      } else if (std::memcmp(slice + SS * e, slice + SS * ref, sizeof(std::int32_t) * SS) != 0) {
        return false;
      }
    }
    return true;
  };

  for (Index begin = 0; begin < M; begin += edgeBlock) {
    const Index end = begin + edgeBlock < M ? begin + edgeBlock : M;
    bool full = true;
    for (Index e = begin; e < end; ++e) {
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + M] - 1];
      full &= na == S && nb == S;
      const double* x = edgeFeatures + t + I * nEdgeFeatures * e;
      double* score = edgePot + SS * e;
      if (useTable && na == S && nb == S && sameAsRef(e)) {
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const double value = x[I * f];
          const double* weight = table + SS * f;
          if (std::isfinite(value)) {
            for (Index c = 0; c < SS; ++c) score[c] += weight[c] * value;
          } else {
            for (Index c = 0; c < SS; ++c)
              if (on[SS * f + c]) score[c] += weight[c] * value;
          }
        }
        continue;
      }
      for (Index f = 0; f < nEdgeFeatures; ++f) {
        const double value = x[I * f];
        const std::int32_t* slice = edgeMap + SS * e + edgeMapStride * f;
        for (Index s2 = 0; s2 < nb; ++s2) {
          for (Index s1 = 0; s1 < na; ++s1) {
            const std::int32_t p = slice[s1 + S * s2];
            if (p <= 0) continue;
            if (check && p > nParams) {
              inRange = false;
              continue;
            }
            score[s1 + S * s2] += params[p - 1] * value;
          }
        }
      }
    }
    expArray(edgePot + SS * begin, edgePot + SS * begin, SS * (end - begin));
    if (full) continue;
    for (Index e = begin; e < end; ++e) {
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + M] - 1];
      double* slice = edgePot + SS * e;
      for (Index s2 = 0; s2 < S; ++s2)
        for (Index s1 = 0; s1 < S; ++s1)
          if (s1 >= na || s2 >= nb) slice[s1 + S * s2] = 0;
    }
  }
  return inRange;
}

// The same loops compiled for the CPU's AVX2 units (wider multiplies and
// adds, each still one rounded IEEE operation, never fused: the same bits),
// taken where the CPU has them.
template <bool check>
[[gnu::target("avx2")]] bool potentialsWide(
    const double* params, Index nParams, const double* nodeFeatures, const double* edgeFeatures,
    const std::int32_t* nodeMap, const std::int32_t* edgeMap, const std::int32_t* nStates,
    const std::int32_t* edgeEnds, Index N, Index M, Index S, Index I, Index nNodeFeatures,
    Index nEdgeFeatures, Index t, double* nodePot, double* edgePot) noexcept {
  return potentialsBody<check>(params, nParams, nodeFeatures, edgeFeatures, nodeMap, edgeMap,
                               nStates, edgeEnds, N, M, S, I, nNodeFeatures, nEdgeFeatures, t,
                               nodePot, edgePot);
}
template <bool check>
bool potentials(const double* params, Index nParams, const double* nodeFeatures,
                const double* edgeFeatures, const std::int32_t* nodeMap,
                const std::int32_t* edgeMap, const std::int32_t* nStates,
                const std::int32_t* edgeEnds, Index N, Index M, Index S, Index I,
                Index nNodeFeatures, Index nEdgeFeatures, Index t, double* nodePot,
                double* edgePot) noexcept {
  if (vectorMath::cpuHasVectorUnits())
    return potentialsWide<check>(params, nParams, nodeFeatures, edgeFeatures, nodeMap, edgeMap,
                                 nStates, edgeEnds, N, M, S, I, nNodeFeatures, nEdgeFeatures, t,
                                 nodePot, edgePot);
  return potentialsBody<check>(params, nParams, nodeFeatures, edgeFeatures, nodeMap, edgeMap,
                               nStates, edgeEnds, N, M, S, I, nNodeFeatures, nEdgeFeatures, t,
                               nodePot, edgePot);
}

}  // namespace

void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t t, double* nodePot,
                       double* edgePot) noexcept {
  potentials<false>(params, std::numeric_limits<Index>::max(), nodeFeatures, edgeFeatures,
                    nodeMap, edgeMap, nStates, edgeEnds, nNodes, nEdges, maxState, nInstances,
                    nNodeFeatures, nEdgeFeatures, t, nodePot, edgePot);
}

bool featurePotentialsChecked(const double* params, Index nParams, const double* nodeFeatures,
                              const double* edgeFeatures, const std::int32_t* nodeMap,
                              const std::int32_t* edgeMap, const std::int32_t* nStates,
                              const std::int32_t* edgeEnds, std::int32_t nNodes,
                              std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                              std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                              std::int32_t t, double* nodePot, double* edgePot) noexcept {
  return potentials<true>(params, nParams, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates,
                          edgeEnds, nNodes, nEdges, maxState, nInstances, nNodeFeatures,
                          nEdgeFeatures, t, nodePot, edgePot);
}

}  // namespace orvel
