/*
 * Conditions a pairwise model on its observed nodes. countFree supplies the sizes that
 * reduceClamped uses as column strides, so both calls need the same clamped and edgeEnds. The node
 * pass folds observed neighbours into each free node and numbers it; the edge pass then copies the
 * edges left between free nodes, translating their ends through those numbers.
 */
#include "kernels/graph/reduceObserved.h"

#include "core/arrays.h"

namespace orvel {

FreeCounts countFree(const std::int32_t* clamped, const std::int32_t* edgeEnds,
                     std::int32_t nNodes, std::int32_t nEdges) noexcept {
  FreeCounts c{0, 0};
  for (Index n = 0; n < nNodes; ++n) c.nFree += clamped[n] == 0;
  for (Index e = 0; e < nEdges; ++e)
    c.nFreeEdges += clamped[edgeEnds[e] - 1] == 0 && clamped[edgeEnds[e + nEdges] - 1] == 0;
  return c;
}

void reduceClamped(const double* nodePot, const double* edgePot, const std::int32_t* nStates,
                   const std::int32_t* edgeEnds, const std::int32_t* V, const std::int32_t* E,
                   const std::int32_t* clamped, std::int32_t nNodes, std::int32_t maxState,
                   std::int32_t nEdges, std::int32_t nFree, std::int32_t nFreeEdges,
                   double* reducedNodePot, std::int32_t* newNodeNum,
                   std::int32_t* reducedNStates, double* reducedEdgePot,
                   std::int32_t* reducedEdgeEnds, std::int32_t* newEdgeNum) noexcept {
  std::int32_t k = 0;
  for (Index n = 0; n < nNodes; ++n) {
    if (clamped[n] != 0) continue;
    const Index ns = nStates[n];
    for (Index s = 0; s < ns; ++s) reducedNodePot[at(k, s, nFree)] = nodePot[at(n, s, nNodes)];
    for (Index j = V[n] - 1; j < Index{V[n + 1]} - 1; ++j) {
      const Index e = E[j] - 1;
      const Index a = edgeEnds[e] - 1;
      const Index b = edgeEnds[e + nEdges] - 1;
      // The free node's state runs along its own axis of the slice; the
      // observed neighbour's state fixes the other.
      if (n == a && clamped[b] != 0) {
        // For an edge (3, 5) with node 5 observed in state 2, t is 1 and node 3 takes column 1 of
        // the slice.
        const Index t = clamped[b] - 1;
        for (Index s = 0; s < ns; ++s)
          reducedNodePot[at(k, s, nFree)] *= edgePot[at(s, t, e, maxState, maxState)];
      } else if (clamped[a] != 0) {
        // Here n is the second end: were it the first, clamped[a] would be 0.
        const Index t = clamped[a] - 1;
        for (Index s = 0; s < ns; ++s)
          reducedNodePot[at(k, s, nFree)] *= edgePot[at(t, s, e, maxState, maxState)];
      }
    }
    // Clamped {0, 2, 0} gives {1, 0, 2}; the middle 0 is the caller's initial value.
    newNodeNum[n] = k + 1;
    reducedNStates[k] = nStates[n];
    ++k;
  }

  k = 0;
  for (Index e = 0; e < nEdges; ++e) {
    const Index a = edgeEnds[e] - 1;
    const Index b = edgeEnds[e + nEdges] - 1;
    // The same test as in countFree, so k ends at nFreeEdges.
    if (clamped[a] != 0 || clamped[b] != 0) continue;
    for (Index s1 = 0; s1 < nStates[a]; ++s1)
      for (Index s2 = 0; s2 < nStates[b]; ++s2)
        reducedEdgePot[at(s1, s2, k, maxState, maxState)] =
            edgePot[at(s1, s2, e, maxState, maxState)];
    reducedEdgeEnds[k] = newNodeNum[a];
    reducedEdgeEnds[k + nFreeEdges] = newNodeNum[b];
    newEdgeNum[e] = k + 1;
    ++k;
  }
}

}  // namespace orvel
