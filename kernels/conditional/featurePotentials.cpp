#include "kernels/conditional/featurePotentials.h"

#include <cmath>

#include "core/arrays.h"

namespace orvel {

// Each entry's score only needs its own features added in ascending f, so
// the entries are visited in whatever order reads memory best. Nodes go in
// blocks: for each feature, one contiguous run of the map and of the block's
// scores (kept in L1 across features) per state, one feature value per node.
// Edges go one at a time: for each feature, the slice of the map is laid out
// as the edge's slice of edgePot. Each block or edge is exponentiated as soon
// as its scores are complete, while still in cache.
namespace {
constexpr Index nodeBlock = 128;
}

void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t t, double* nodePot,
                       double* edgePot) noexcept {
  const Index N = nNodes, M = nEdges, S = maxState, SS = S * S, I = nInstances;

  const Index nodeStride = I * nNodeFeatures;  // between nodes, for one feature
  for (Index begin = 0; begin < N; begin += nodeBlock) {
    const Index end = begin + nodeBlock < N ? begin + nodeBlock : N;
    for (Index f = 0; f < nNodeFeatures; ++f) {
      const double* x = nodeFeatures + t + I * f;
      for (Index s = 0; s < S; ++s) {
        const std::int32_t* map = nodeMap + N * (s + S * f);
        double* score = nodePot + N * s;
        for (Index n = begin; n < end; ++n) {
          if (s >= nStates[n]) continue;
          const std::int32_t p = map[n];
          if (p > 0) score[n] += params[p - 1] * x[n * nodeStride];
        }
      }
    }
    for (Index s = 0; s < S; ++s) {
      double* score = nodePot + N * s;
      for (Index n = begin; n < end; ++n)
        if (s < nStates[n]) score[n] = std::exp(score[n]);
    }
  }

  const Index edgeMapStride = SS * M;  // between features of one edge entry
  for (Index e = 0; e < M; ++e) {
    const Index na = nStates[edgeEnds[e] - 1];
    const Index nb = nStates[edgeEnds[e + M] - 1];
    const double* x = edgeFeatures + t + I * nEdgeFeatures * e;
    double* score = edgePot + SS * e;
    for (Index f = 0; f < nEdgeFeatures; ++f) {
      const double value = x[I * f];
      const std::int32_t* slice = edgeMap + SS * e + edgeMapStride * f;
      for (Index s2 = 0; s2 < nb; ++s2) {
        for (Index s1 = 0; s1 < na; ++s1) {
          const std::int32_t p = slice[s1 + S * s2];
          if (p > 0) score[s1 + S * s2] += params[p - 1] * value;
        }
      }
    }
    for (Index s2 = 0; s2 < nb; ++s2)
      for (Index s1 = 0; s1 < na; ++s1) score[s1 + S * s2] = std::exp(score[s1 + S * s2]);
  }
}

}  // namespace orvel
