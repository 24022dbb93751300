/*
 * Adds one instance's gradient terms to grad: each feature times the belief minus an indicator of
 * the observed state. The node pass ends before the edge pass begins, and both write through
 * one-based parameter maps, so entries sharing a parameter pile up in one slot. Nothing is
 * cleared, so grad carries over between calls.
 */
#include "tests/reference/accumulateLossGradientReference.h"

#include "core/arrays.h"

namespace orvel::reference {

void accumulateLossGradient(double* grad, const double* nodeBel, const double* edgeBel,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                            const double* nodeFeatures, const double* edgeFeatures,
                            const std::int32_t* Y, std::int32_t nNodes, std::int32_t nEdges,
                            std::int32_t maxState, std::int32_t nInstances,
                            std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                            std::int32_t i) noexcept {
  for (Index n = 0; n < nNodes; ++n) {
    const std::int32_t y = Y[at(i, n, nInstances)];
    for (Index s = 0; s < nStates[n]; ++s) {
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const std::int32_t p = nodeMap[at(n, s, f, nNodes, maxState)];
        // An entry of 0 or less ties this feature to no parameter; p = 3 updates grad[2].
        if (!(p > 0)) continue;
        // Observed states are one-based. With y = 2, a belief of 0.7 at s = 1 and a feature of 2
        // add 2 * (0.7 - 1) = -0.6.
        const double d = y == s + 1 ? 1.0 : 0.0;
        grad[p - 1] += nodeFeatures[at(i, f, n, nInstances, nNodeFeatures)] *
                       (nodeBel[at(n, s, nNodes)] - d);
      }
    }
  }
  for (Index e = 0; e < nEdges; ++e) {
    const Index a = edgeEnds[e] - 1;
    const Index b = edgeEnds[e + nEdges] - 1;
    const std::int32_t ya = Y[at(i, a, nInstances)];
    const std::int32_t yb = Y[at(i, b, nInstances)];
    for (Index s1 = 0; s1 < nStates[a]; ++s1) {
      for (Index s2 = 0; s2 < nStates[b]; ++s2) {
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const std::int32_t p =
              edgeMap[s1 + maxState * (s2 + maxState * (e + Index{nEdges} * f))];
          if (!(p > 0)) continue;
          // The indicator needs both ends to match, so one state pair per edge gets the -1.
          const double d = (ya == s1 + 1 && yb == s2 + 1) ? 1.0 : 0.0;
          grad[p - 1] += edgeFeatures[at(i, f, e, nInstances, nEdgeFeatures)] *
                         (edgeBel[at(s1, s2, e, maxState, maxState)] - d);
        }
      }
    }
  }
}

}  // namespace orvel::reference
