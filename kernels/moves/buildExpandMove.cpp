/*
 * Builds both tables by indexing alone, with no arithmetic on the potentials. The node half and
 * the edge half each look up current states through swapPositions and share no other state, so
 * neither depends on the other having run.
 */
#include "kernels/moves/buildExpandMove.h"

#include "core/arrays.h"
#include "kernels/moves/detail/moveEdges.h"

namespace orvel {

void buildExpandMoveNodes(const double* nodePot, std::int32_t nNodes, std::int32_t s,
                          const std::int32_t* y, const std::int32_t* swapPositions,
                          double* moveNodePot) noexcept {
  for (Index n = 0; n < nNodes; ++n) {
    moveNodePot[n] = nodePot[at(n, s, nNodes)];
    // Positions and states are both 1-based, hence the two subtractions: swapPositions[n] = 3 and
    // y[2] = 4 select zero-based column 3.
    moveNodePot[n + nNodes] = nodePot[at(n, y[swapPositions[n] - 1] - 1, nNodes)];
  }
}

void buildExpandMoveEdges(const double* edgePot, std::int32_t maxState,
                          const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t s,
                          const std::int32_t* y, const std::int32_t* swapPositions,
                          double* moveEdgePot) noexcept {
  // Zero-based current state of 1-based node n.
  auto current = [&](std::int32_t n) -> Index { return y[swapPositions[n - 1] - 1] - 1; };
  for (Index e = 0; e < nEdges; ++e) {
    const double* table = edgePot + Index{maxState} * maxState * e;
    // With s = 0 and ends in zero-based states 2 and 1, the entries read are (0,0), (2,0), (0,1),
    // (2,1). An end already in s has two equal choices, so entries repeat.
    detail::moveEdgeEntries([&](Index u, Index v) { return table[at(u, v, maxState)]; }, s,
                            current(edgeEnds[e]), current(edgeEnds[e + nEdges]),
                            moveEdgePot + 4 * e);
  }
}

void buildExpandMove(const double* nodePot, std::int32_t nNodes, std::int32_t maxState,
                     const double* edgePot, const std::int32_t* edgeEnds, std::int32_t nEdges,
                     std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                     double* moveNodePot, double* moveEdgePot) noexcept {
  buildExpandMoveNodes(nodePot, nNodes, s, y, swapPositions, moveNodePot);
  buildExpandMoveEdges(edgePot, maxState, edgeEnds, nEdges, s, y, swapPositions, moveEdgePot);
}

}  // namespace orvel
