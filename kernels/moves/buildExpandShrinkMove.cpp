/*
 * Builds the tables of an expansion-shrink move from a labelling read directly, node n at y[n].
 * Node entries are plain copies, while each edge goes from potentials to energies, through the
 * shrink rule, and back to potentials. Both halves take choice 2 from shrinkSecondState, which
 * keeps the node and edge tables describing the same move.
 */
#include "kernels/moves/buildExpandShrinkMove.h"

#include <cmath>

#include "core/arrays.h"
#include "kernels/moves/detail/moveEdges.h"
#include "kernels/moves/detail/shrinkRule.h"

namespace orvel {

void buildExpandShrinkMoveNodes(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                                const double* nodePot, std::int32_t nNodes,
                                double* moveNodePot) noexcept {
  for (Index n = 0; n < nNodes; ++n) {
    moveNodePot[n] = nodePot[at(n, s1, nNodes)];
    // With s1 = 0 and s2 = 2, a node with y = 1 reads zero-based column 2, and one with y = 2
    // keeps its own column 1.
    moveNodePot[n + nNodes] = nodePot[at(n, detail::shrinkSecondState(y[n], s1, s2), nNodes)];
  }
}

void buildExpandShrinkMoveEdges(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                                const double* edgePot, std::int32_t maxState,
                                const std::int32_t* edgeEnds, std::int32_t nEdges,
                                double* moveEdgePot) noexcept {
  for (Index e = 0; e < nEdges; ++e) {
    const Index n1 = edgeEnds[e] - 1, n2 = edgeEnds[e + nEdges] - 1;
    const double* table = edgePot + Index{maxState} * maxState * e;
    double four[4];
    detail::moveEdgeEntries([&](Index u, Index v) { return -std::log(table[at(u, v, maxState)]); },
                            s1, detail::shrinkSecondState(y[n1], s1, s2),
                            detail::shrinkSecondState(y[n2], s1, s2), four);
    // The rule compares 1-based states, hence the + 1. If only the first end holds s1 and the
    // second is not in s2, energies (1, 0.5, 0.5, 2) raise the second entry to 1 + 2 - 0.5 = 2.5,
    // giving 3 on both diagonals.
    detail::adjustShrinkEdge(four, y[n1], y[n2], s1 + 1, s2 + 1);
    double* out = moveEdgePot + 4 * e;
    for (int k = 0; k < 4; ++k) out[k] = std::exp(-four[k]);
  }
}

void buildExpandShrinkMove(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                           const double* nodePot, std::int32_t nNodes, std::int32_t maxState,
                           const double* edgePot, const std::int32_t* edgeEnds, std::int32_t nEdges,
                           double* moveNodePot, double* moveEdgePot) noexcept {
  buildExpandShrinkMoveNodes(y, s1, s2, nodePot, nNodes, moveNodePot);
  buildExpandShrinkMoveEdges(y, s1, s2, edgePot, maxState, edgeEnds, nEdges, moveEdgePot);
}

}  // namespace orvel
