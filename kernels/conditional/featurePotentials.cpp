#include "kernels/conditional/featurePotentials.h"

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

template <bool check>
bool potentials(const double* params, Index nParams, const double* nodeFeatures,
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
      const double* x = nodeFeatures + t + I * f;
      for (Index s = 0; s < S; ++s) {
        const std::int32_t* map = nodeMap + N * (s + S * f);
        double* score = nodePot + N * s;
        for (Index n = begin; n < end; ++n) {
          if (!full && s >= nStates[n]) continue;
          const std::int32_t p = map[n];
          if (p <= 0) continue;
          if (check && p > nParams) {
            inRange = false;
            continue;
          }
          score[n] += params[p - 1] * x[n * nodeStride];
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
  for (Index begin = 0; begin < M; begin += edgeBlock) {
    const Index end = begin + edgeBlock < M ? begin + edgeBlock : M;
    bool full = true;
    for (Index e = begin; e < end; ++e) {
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + M] - 1];
      full &= na == S && nb == S;
      const double* x = edgeFeatures + t + I * nEdgeFeatures * e;
      double* score = edgePot + SS * e;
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
