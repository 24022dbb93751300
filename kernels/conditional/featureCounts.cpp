/*
 * Walks every node, then every edge, picks the one map entry per feature that the labels select,
 * and adds that feature's value to the count of the parameter it names; the second overload only
 * packs its arrays into a model and calls the first.
 */
#include "kernels/conditional/featureCounts.h"

#include "core/arrays.h"

namespace orvel {

void accumulateFeatureCounts(const ConditionalModel& m, const std::int32_t* y, std::int32_t i,
                             double* counts) noexcept {
  const Index nNodes = m.nNodes, nEdges = m.nEdges, maxState = m.maxState;
  const Index nInstances = m.nInstances, nNodeFeatures = m.nNodeFeatures;
  const Index nEdgeFeatures = m.nEdgeFeatures;
  const Index nodeMapStride = nNodes * maxState, edgeMapStride = maxState * maxState * nEdges;
  for (Index n = 0; n < nNodes; ++n) {
    // The label fixes the state, so only the feature axis is left to step over. With nNodes 3,
    // maxState 2, n = 1 and y[n] = 2, feature 0 is at 4 and feature 1 at 4 + 6 = 10.
    const std::int32_t* map = m.nodeMap + n + nNodes * (y[n] - 1);
    const double* x = m.nodeFeatures + i + nInstances * nNodeFeatures * n;
    for (Index f = 0; f < nNodeFeatures; ++f) {
      const std::int32_t p = map[nodeMapStride * f];
      // Adds rather than assigns, since tied entries can name one parameter many times.
      if (p > 0) counts[p - 1] += x[nInstances * f];
    }
  }
  for (Index e = 0; e < nEdges; ++e) {
    const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + nEdges] - 1;
    // With maxState 2, labels 2 and 1 on edge 3 give offset 1 + 2*(0 + 2*3) = 13.
    const std::int32_t* map = m.edgeMap + (y[a] - 1) + maxState * ((y[b] - 1) + maxState * e);
    const double* x = m.edgeFeatures + i + nInstances * nEdgeFeatures * e;
    for (Index f = 0; f < nEdgeFeatures; ++f) {
      const std::int32_t p = map[edgeMapStride * f];
      if (p > 0) counts[p - 1] += x[nInstances * f];
    }
  }
}

void accumulateFeatureCounts(double* counts, const std::int32_t* y, const std::int32_t* edgeEnds,
                             const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                             const double* nodeFeatures, const double* edgeFeatures,
                             std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                             std::int32_t nInstances, std::int32_t nNodeFeatures,
                             std::int32_t nEdgeFeatures, std::int32_t i) noexcept {
  // Values follow the member order of ConditionalModel; swapping two pointers of one type would
  // still compile.
  accumulateFeatureCounts({nodeFeatures, edgeFeatures, nodeMap, edgeMap, nullptr, edgeEnds,
                           nullptr, nullptr, nNodes, nEdges, maxState, nInstances, nNodeFeatures,
                           nEdgeFeatures},
                          y, i, counts);
}

}  // namespace orvel
