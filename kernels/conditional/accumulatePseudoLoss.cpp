/*
 * Computes one instance's pseudo-likelihood loss and gradient in a single sweep over the nodes.
 * For each node, the potentials and the edge factors selected by the neighbours' labels are
 * multiplied into a conditional distribution, which first feeds the loss and then, once
 * normalised, the node and edge gradient terms. An edge between two different nodes is therefore
 * visited twice, once from each end, with the other end's label held fixed. The public functions
 * are thin entries to one template, which differs between them only in whether parameter numbers
 * are tested against nParams.
 */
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

// The shared body. With check false the range test is a compile-time constant and nParams has no
// effect; with check true an entry that is too large clears inRange and the sweep goes on, so a
// false result still means that the whole instance was walked.
template <bool check>
bool pseudoLoss(const ConditionalModel& m, const double* nodePot, const double* edgePot,
                const std::int32_t* Y, Index i, Index nParams, double* loss, double* grad,
                double* condDist) noexcept {
  const Index nNodes = m.nNodes, nEdges = m.nEdges, maxState = m.maxState;
  const Index nInstances = m.nInstances, nNodeFeatures = m.nNodeFeatures;
  const Index nEdgeFeatures = m.nEdgeFeatures;
  const std::int32_t *nStates = m.nStates, *edgeEnds = m.edgeEnds, *V = m.V, *E = m.E;
  const std::int32_t* edgeMap = m.edgeMap;
  const double* edgeFeatures = m.edgeFeatures;
  bool inRange = true;
  const Index slice = maxState * maxState;
  const Index edgeMapStride = slice * nEdges;
  const std::int32_t* y = Y + i;

  // Offset, within an edge's slice, of the state column or row that node n
  // walks, and the step between its states.
  struct Walk {
    Index start, step;
  };
  // Fixes the other end's label and lets n's state vary. With maxState 3, e = 2 and the other
  // label 2, the slice begins at 18: if n is the first end, the walk starts at 18 + 3 = 21 with
  // step 1 (21, 22, 23); if it is the second, at 18 + 1 = 19 with step 3 (19, 22, 25). A label of
  // 0 would point outside the intended column or row.
  auto walk = [&](Index n, Index e) -> Walk {
    const Index a = edgeEnds[e] - 1;
    if (n == a) {
      const Index b = edgeEnds[e + nEdges] - 1;
      return {slice * e + maxState * (y[nInstances * b] - 1), 1};
    }
    return {slice * e + (y[nInstances * a] - 1), maxState};
  };

  // One node; K > 0: the node has exactly K states, so its conditional
  // stays in registers (the same operations in the same order).
  double lossSum = *loss;
  conditional::NodeStage stage(m, i);
  auto node = [&]<Index K>(Index n) {
    constexpr bool fixed = K > 0;
    const Index first = V[n] - 1;
    const Index end = V[n + 1] - 1;
    // For K > 0 the loop bounds are compile-time constants. K = 0 reads the count at run time and
    // needs condDist to hold that many doubles.
    const Index count = fixed ? K : nStates[n];
    const Index yn = y[nInstances * n] - 1;
    double local[fixed ? K : 1];
    double* dist = fixed ? local : condDist;

    for (Index s = 0; s < count; ++s) dist[s] = nodePot[n + nNodes * s];
    // A node without edges has first == end, so its conditional is just its normalised node
    // potentials.
    for (Index k = first; k < end; ++k) {
      const Walk w = walk(n, E[k] - 1);
      const double* pot = edgePot + w.start;
      for (Index s = 0; s < count; ++s) dist[s] *= pot[w.step * s];
    }
    double Z = 0;
    for (Index s = 0; s < count; ++s) Z += dist[s];
    // This must read the weight before the division by Z below. Potentials 3 and 1 with one edge
    // factor of 2 each give weights 6 and 2, Z = 8; with state 1 observed the loss grows by ln 8 -
    // ln 6, about 0.288, and dist becomes 0.75 and 0.25. Summing onto the incoming loss, rather
    // than onto a fresh zero, keeps the rounding of a direct running sum.
    lossSum -= std::log(dist[yn]);
    lossSum += std::log(Z);
    for (Index s = 0; s < count; ++s) dist[s] /= Z;

    // Depends on the loop below passing every n in ascending order, whichever K handles it,
    // because all instantiations share this stage.
    if (n == stage.end) stage.load(n);
    const std::int32_t* mapN = stage.map(n);
    const double* x = stage.features(n);
    for (Index s = 0; s < count; ++s) {
      // Continuing the example, the deltas are -0.25 for the observed state and +0.25 for the
      // other; the edge terms below use the same values.
      const double delta = dist[s] - (s == yn ? 1.0 : 0.0);
      const std::int32_t* map = mapN + stage.mapStride * s;
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const std::int32_t p = map[stage.mapStride * maxState * f];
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
      // The same offsets serve edgePot and edgeMap, because the map's slice for one feature is
      // laid out like the potentials; edgeMapStride then moves on by a feature.
      const Walk w = walk(n, e);
      const double* xe = edgeFeatures + i + nInstances * nEdgeFeatures * e;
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
          grad[p - 1] += xe[nInstances * f] * delta;
        }
      }
    }
  };
  for (Index n = 0; n < nNodes; ++n) {
    // The branch must agree with nStates[n], since K replaces it as the count. Nodes with one
    // state or more than five take the default.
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

void accumulatePseudoLoss(const ConditionalModel& m, const double* nodePot,
                          const double* edgePot, const std::int32_t* Y, std::int32_t i,
                          double* loss, double* grad, double* condDist) noexcept {
  // The result is dropped because it is always true without the check; the caller must ensure that
  // each positive map entry read lies within grad.
  pseudoLoss<false>(m, nodePot, edgePot, Y, i, std::numeric_limits<Index>::max(), loss, grad,
                    condDist);
}

bool accumulatePseudoLossChecked(const ConditionalModel& m, const double* nodePot,
                                 const double* edgePot, const std::int32_t* Y, std::int32_t i,
                                 Index nParams, double* loss, double* grad,
                                 double* condDist) noexcept {
  return pseudoLoss<true>(m, nodePot, edgePot, Y, i, nParams, loss, grad, condDist);
}

void accumulatePseudoLoss(double* loss, double* grad, const double* nodePot,
                          const double* edgePot, const std::int32_t* edgeEnds,
                          const std::int32_t* V, const std::int32_t* E,
                          const std::int32_t* nStates, const std::int32_t* nodeMap,
                          const std::int32_t* edgeMap, const double* nodeFeatures,
                          const double* edgeFeatures, const std::int32_t* Y, std::int32_t nNodes,
                          std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                          std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures, std::int32_t i,
                          double* condDist) noexcept {
  // The model is filled by position, and several neighbouring members are pointers of the same
  // type, so a swapped pair would still compile.
  accumulatePseudoLoss({nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, V, E,
                        nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures},
                       nodePot, edgePot, Y, i, loss, grad, condDist);
}

bool accumulatePseudoLossChecked(double* loss, double* grad, Index nParams, const double* nodePot,
                                 const double* edgePot, const std::int32_t* edgeEnds,
                                 const std::int32_t* V, const std::int32_t* E,
                                 const std::int32_t* nStates, const std::int32_t* nodeMap,
                                 const std::int32_t* edgeMap, const double* nodeFeatures,
                                 const double* edgeFeatures, const std::int32_t* Y,
                                 std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                                 std::int32_t nInstances, std::int32_t nNodeFeatures,
                                 std::int32_t nEdgeFeatures, std::int32_t i,
                                 double* condDist) noexcept {
  // loss and grad lead this argument list but come late in the call below; both are double
  // pointers, so their order needs care.
  return accumulatePseudoLossChecked(
      {nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, V, E, nNodes, nEdges,
       maxState, nInstances, nNodeFeatures, nEdgeFeatures},
      nodePot, edgePot, Y, i, nParams, loss, grad, condDist);
}

}  // namespace orvel
