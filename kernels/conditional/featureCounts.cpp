#include "kernels/conditional/featureCounts.h"

#include "core/arrays.h"

namespace orvel {

void accumulateFeatureCounts(double* counts, const std::int32_t* y, const std::int32_t* edgeEnds,
                             const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                             const double* nodeFeatures, const double* edgeFeatures,
                             std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                             std::int32_t nInstances, std::int32_t nNodeFeatures,
                             std::int32_t nEdgeFeatures, std::int32_t t) noexcept {
  const Index N = nNodes, M = nEdges, S = maxState, I = nInstances;
  const Index nodeMapStride = N * S, edgeMapStride = S * S * M;
  for (Index n = 0; n < N; ++n) {
    const std::int32_t* map = nodeMap + n + N * (y[n] - 1);
    const double* x = nodeFeatures + t + I * nNodeFeatures * n;
    for (Index f = 0; f < nNodeFeatures; ++f) {
      const std::int32_t p = map[nodeMapStride * f];
      if (p > 0) counts[p - 1] += x[I * f];
    }
  }
  for (Index e = 0; e < M; ++e) {
    const Index a = edgeEnds[e] - 1, b = edgeEnds[e + M] - 1;
    const std::int32_t* map = edgeMap + (y[a] - 1) + S * ((y[b] - 1) + S * e);
    const double* x = edgeFeatures + t + I * nEdgeFeatures * e;
    for (Index f = 0; f < nEdgeFeatures; ++f) {
      const std::int32_t p = map[edgeMapStride * f];
      if (p > 0) counts[p - 1] += x[I * f];
    }
  }
}

}  // namespace orvel
