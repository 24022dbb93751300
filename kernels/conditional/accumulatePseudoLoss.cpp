#include "kernels/conditional/accumulatePseudoLoss.h"

#include <cmath>
#include <limits>

#include "core/arrays.h"
#include "kernels/conditional/detail/nodeStage.h"

namespace orvel {

// The updates of loss and of every grad entry keep their order (tied entries
// make it visible); the gain is in index arithmetic and memory access: per
// edge of a node, the slice column or row that the node's states walk is
// found once and walked with a fixed step, in the product and again in the
// gradient, and the node terms read their map entries and features through
// NodeStage.
namespace {

template <bool check>
bool pseudoLoss(double* loss, double* grad, Index nParams, const double* nodePot,
                const double* edgePot, const std::int32_t* edgeEnds, const std::int32_t* V,
                const std::int32_t* E, const std::int32_t* nStates, const std::int32_t* nodeMap,
                const std::int32_t* edgeMap, const double* nodeFeatures,
                const double* edgeFeatures, const std::int32_t* Y, Index nNodes, Index nEdges,
                Index maxState, Index nInstances, Index nNodeFeatures, Index nEdgeFeatures, Index t,
                double* condDist) noexcept {
  bool inRange = true;
  const Index N = nNodes, M = nEdges, S = maxState, I = nInstances;
  const Index SS = S * S;
  const Index edgeMapStride = SS * M;
  const std::int32_t* y = Y + t;

  // Offset, within an edge's slice, of the state column or row that node n
  // walks, and the step between its states.
  struct Walk {
    Index start, step;
  };
  auto walk = [&](Index n, Index e) -> Walk {
    const Index a = edgeEnds[e] - 1;
    if (n == a) {
      const Index b = edgeEnds[e + M] - 1;
      return {SS * e + S * (y[I * b] - 1), 1};
    }
    return {SS * e + (y[I * a] - 1), S};
  };

  // One node; K > 0: the node has exactly K states, so its conditional
  // stays in registers (the same operations in the same order).
  double lossSum = *loss;
  NodeStage stage(nodeMap, nodeFeatures, N, S, I, nNodeFeatures, t);
  auto node = [&]<Index K>(Index n) {
    constexpr bool fixed = K > 0;
    const Index first = V[n] - 1;
    const Index end = V[n + 1] - 1;
    const Index count = fixed ? K : nStates[n];
    const Index yn = y[I * n] - 1;
    double local[fixed ? K : 1];
    double* dist = fixed ? local : condDist;

    for (Index s = 0; s < count; ++s) dist[s] = nodePot[n + N * s];
    for (Index k = first; k < end; ++k) {
      const Walk w = walk(n, E[k] - 1);
      const double* pot = edgePot + w.start;
      for (Index s = 0; s < count; ++s) dist[s] *= pot[w.step * s];
    }
    double Z = 0;
    for (Index s = 0; s < count; ++s) Z += dist[s];
    lossSum -= std::log(dist[yn]);
    lossSum += std::log(Z);
    for (Index s = 0; s < count; ++s) dist[s] /= Z;

    if (n == stage.end) stage.load(n);
    const std::int32_t* mapN = stage.map(n);
    const double* x = stage.features(n);
    for (Index s = 0; s < count; ++s) {
      const double delta = dist[s] - (s == yn ? 1.0 : 0.0);
      const std::int32_t* map = mapN + stage.mapStride * s;
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const std::int32_t p = map[stage.mapStride * S * f];
        if (p <= 0) continue;
        if (check && p > nParams) {
          inRange = false;
          continue;
        }
        grad[p - 1] += x[stage.featureStride * f] * delta;
      }
    }
    for (Index k = first; k < end; ++k) {
      const Index e = E[k] - 1;
      const Walk w = walk(n, e);
      const double* xe = edgeFeatures + t + I * nEdgeFeatures * e;
      for (Index s = 0; s < count; ++s) {
        const double delta = dist[s] - (s == yn ? 1.0 : 0.0);
        const std::int32_t* map = edgeMap + w.start + w.step * s;
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const std::int32_t p = map[edgeMapStride * f];
          if (p <= 0) continue;
          if (check && p > nParams) {
            inRange = false;
            continue;
          }
          grad[p - 1] += xe[I * f] * delta;
        }
      }
    }
  };
  for (Index n = 0; n < N; ++n) {
    switch (nStates[n]) {
      case 2: node.template operator()<2>(n); break;
      case 3: node.template operator()<3>(n); break;
      case 4: node.template operator()<4>(n); break;
      case 5: node.template operator()<5>(n); break;
      default: node.template operator()<0>(n);
    }
  }
  *loss = lossSum;
  return inRange;
}

}  // namespace

void accumulatePseudoLoss(double* loss, double* grad, const double* nodePot,
                          const double* edgePot, const std::int32_t* edgeEnds,
                          const std::int32_t* V, const std::int32_t* E,
                          const std::int32_t* nStates, const std::int32_t* nodeMap,
                          const std::int32_t* edgeMap, const double* nodeFeatures,
                          const double* edgeFeatures, const std::int32_t* Y, std::int32_t nNodes,
                          std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                          std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures, std::int32_t t,
                          double* condDist) noexcept {
  pseudoLoss<false>(loss, grad, std::numeric_limits<Index>::max(), nodePot, edgePot, edgeEnds, V,
                    E, nStates, nodeMap, edgeMap, nodeFeatures, edgeFeatures, Y, nNodes, nEdges,
                    maxState, nInstances, nNodeFeatures, nEdgeFeatures, t, condDist);
}

bool accumulatePseudoLossChecked(double* loss, double* grad, Index nParams, const double* nodePot,
                                 const double* edgePot, const std::int32_t* edgeEnds,
                                 const std::int32_t* V, const std::int32_t* E,
                                 const std::int32_t* nStates, const std::int32_t* nodeMap,
                                 const std::int32_t* edgeMap, const double* nodeFeatures,
                                 const double* edgeFeatures, const std::int32_t* Y,
                                 std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                                 std::int32_t nInstances, std::int32_t nNodeFeatures,
                                 std::int32_t nEdgeFeatures, std::int32_t t,
                                 double* condDist) noexcept {
  return pseudoLoss<true>(loss, grad, nParams, nodePot, edgePot, edgeEnds, V, E, nStates, nodeMap,
                          edgeMap, nodeFeatures, edgeFeatures, Y, nNodes, nEdges, maxState,
                          nInstances, nNodeFeatures, nEdgeFeatures, t, condDist);
}

}  // namespace orvel
