#include "kernels/conditional/featurePotentials.h"

#include <cmath>

#include "core/arrays.h"

namespace orvel {

// Each entry's score only needs its own features added in ascending f, so the
// passes run feature by feature: one slice of a map is laid out exactly like
// its potential table, and both are walked contiguously while one feature
// value serves every state of its node or edge.
void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t t, double* nodePot,
                       double* edgePot) noexcept {
  const Index N = nNodes, M = nEdges, S = maxState, SS = S * S;

  const Index nodeStride = Index{nInstances} * nNodeFeatures;
  for (Index f = 0; f < nNodeFeatures; ++f) {
    const std::int32_t* map = nodeMap + N * S * f;
    const double* x = nodeFeatures + t + Index{nInstances} * f;
    for (Index n = 0; n < N; ++n) {
      const double value = x[n * nodeStride];
      const Index count = nStates[n];
      for (Index s = 0; s < count; ++s) {
        const std::int32_t p = map[n + N * s];
        if (p > 0) nodePot[n + N * s] += params[p - 1] * value;
      }
    }
  }
  for (Index s = 0; s < S; ++s) {
    double* column = nodePot + N * s;
    for (Index n = 0; n < N; ++n)
      if (s < nStates[n]) column[n] = std::exp(column[n]);
  }

  const Index edgeStride = Index{nInstances} * nEdgeFeatures;
  for (Index f = 0; f < nEdgeFeatures; ++f) {
    const std::int32_t* map = edgeMap + SS * M * f;
    const double* x = edgeFeatures + t + Index{nInstances} * f;
    for (Index e = 0; e < M; ++e) {
      const double value = x[e * edgeStride];
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + M] - 1];
      const std::int32_t* slice = map + SS * e;
      double* pot = edgePot + SS * e;
      for (Index s2 = 0; s2 < nb; ++s2) {
        for (Index s1 = 0; s1 < na; ++s1) {
          const std::int32_t p = slice[s1 + S * s2];
          if (p > 0) pot[s1 + S * s2] += params[p - 1] * value;
        }
      }
    }
  }
  for (Index e = 0; e < M; ++e) {
    const Index na = nStates[edgeEnds[e] - 1];
    const Index nb = nStates[edgeEnds[e + M] - 1];
    double* pot = edgePot + SS * e;
    for (Index s2 = 0; s2 < nb; ++s2)
      for (Index s1 = 0; s1 < na; ++s1) pot[s1 + S * s2] = std::exp(pot[s1 + S * s2]);
  }
}

}  // namespace orvel
