/*
 * Accumulates, for one labelled instance, each mapped feature times the gap between the model's
 * belief and what was observed. Node terms go in first and edge terms second, both into the same
 * grad, so a parameter named by both maps gathers from both passes. The beliefs arrive ready-made
 * and are used as they stand, without normalisation. The overload on separate arrays only packs
 * them into a ConditionalModel and forwards, so the arithmetic lives in one place.
 */
#include "kernels/conditional/accumulateLossGradient.h"

#include "core/arrays.h"
#include "kernels/conditional/detail/nodeStage.h"

namespace orvel {

// The order of the updates of grad is fixed (tied entries make it visible);
// the loops hoist the offsets and labels out of the inner loops, and the node
// pass reads its map entries and features through NodeStage.
void accumulateLossGradient(const ConditionalModel& m, const double* nodeBel,
                            const double* edgeBel, const std::int32_t* Y, std::int32_t i,
                            double* grad) noexcept {
  const Index nNodes = m.nNodes, nEdges = m.nEdges, maxState = m.maxState;
  const Index nInstances = m.nInstances, nNodeFeatures = m.nNodeFeatures;
  const Index nEdgeFeatures = m.nEdgeFeatures;
  const std::int32_t *nStates = m.nStates, *edgeEnds = m.edgeEnds;
  // Step from one feature to the next in edgeMap, whose axes are first state, second state, edge,
  // feature. With maxState 2 and 3 edges it is 12, so s1 = 1, s2 = 0, e = 1, f = 1 reads entry 4 +
  // 1 + 12 = 17.
  const Index edgeMapStride = maxState * maxState * nEdges;
  const std::int32_t* y = Y + i;  // y[nInstances*n] is the label of node n

  conditional::NodeStage stage(m, i);
  for (Index n = 0; n < nNodes; ++n) {
    const std::int32_t yn = y[nInstances * n];
    // The refill test is an equality, so n must rise one by one; it comes before map(n) and
    // features(n), which read the loaded stage.
    if (n == stage.end) stage.load(n);
    const std::int32_t* mapN = stage.map(n);
    const double* x = stage.features(n);
    for (Index s = 0; s < nStates[n]; ++s) {
      const double bel = nodeBel[n + nNodes * s];
      // Labels are 1-based, s is 0-based. Belief 0.7 in the observed state adds -0.3 times the
      // feature; belief 0.3 in another state adds +0.3 times it.
      const double d = yn == s + 1 ? 1.0 : 0.0;
      const std::int32_t* map = mapN + stage.mapStride * s;
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const std::int32_t p = map[stage.mapStride * maxState * f];
        if (p > 0) grad[p - 1] += x[stage.featureStride * f] * (bel - d);
      }
    }
  }

  for (Index e = 0; e < nEdges; ++e) {
    const Index a = edgeEnds[e] - 1;
    const Index b = edgeEnds[e + nEdges] - 1;
    const std::int32_t ya = y[nInstances * a];
    const std::int32_t yb = y[nInstances * b];
    const Index na = nStates[a], nb = nStates[b];
    const double* x = m.edgeFeatures + i + nInstances * nEdgeFeatures * e;
    const double* bel = edgeBel + maxState * maxState * e;
    const std::int32_t* slice = m.edgeMap + maxState * maxState * e;
    for (Index s1 = 0; s1 < na; ++s1) {
      for (Index s2 = 0; s2 < nb; ++s2) {
        const double d = (ya == s1 + 1 && yb == s2 + 1) ? 1.0 : 0.0;
        const double delta = bel[s1 + maxState * s2] - d;
        const std::int32_t* map = slice + s1 + maxState * s2;
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const std::int32_t p = map[edgeMapStride * f];
          if (p > 0) grad[p - 1] += x[nInstances * f] * delta;
        }
      }
    }
  }
}

void accumulateLossGradient(double* grad, const double* nodeBel, const double* edgeBel,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                            const double* nodeFeatures, const double* edgeFeatures,
                            const std::int32_t* Y, std::int32_t nNodes, std::int32_t nEdges,
                            std::int32_t maxState, std::int32_t nInstances,
                            std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                            std::int32_t i) noexcept {
  accumulateLossGradient({nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, nullptr,
                          nullptr, nNodes, nEdges, maxState, nInstances, nNodeFeatures,
                          nEdgeFeatures},
                         nodeBel, edgeBel, Y, i, grad);
}

}  // namespace orvel
