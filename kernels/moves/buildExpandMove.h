#pragma once
#include <cstdint>

namespace orvel {

// The two-label sub-problem of an expansion move: every node either takes the
// expansion state (choice 1) or keeps its current state (choice 2).
//   nodePot        nNodes x maxState potentials (read)
//   edgePot        maxState x maxState x nEdges potentials (read); first axis
//                  the state of edgeEnds(e,1)
//   edgeEnds       nEdges x 2, 1-based end nodes (read)
//   s              0-based expansion state, in 0..maxState-1
//   y              the caller's labelling, 1-based states (read, any length)
//   swapPositions  nNodes 1-based positions into y: node n's current state is
//                  y(swapPositions(n)) (read)
//   moveNodePot    nNodes x 2 (written): column 1 the potential of choice 1,
//                  column 2 that of choice 2
//   moveEdgePot    2 x 2 x nEdges (written): entry (a, b, e) at
//                  (a-1) + 2*(b-1) + 4*e, a the choice of the first end, b of
//                  the second; so per edge (1,1), (2,1), (1,2), (2,2)
// Entries are copied as they are (potentials or energies alike); every entry
// of both tables is written once. No scratch. The two halves below write
// one table each.
void buildExpandMove(const double* nodePot, std::int32_t nNodes, std::int32_t maxState,
                     const double* edgePot, const std::int32_t* edgeEnds, std::int32_t nEdges,
                     std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                     double* moveNodePot, double* moveEdgePot) noexcept;

// moveNodePot alone.
void buildExpandMoveNodes(const double* nodePot, std::int32_t nNodes, std::int32_t s,
                          const std::int32_t* y, const std::int32_t* swapPositions,
                          double* moveNodePot) noexcept;
// moveEdgePot alone.
void buildExpandMoveEdges(const double* edgePot, std::int32_t maxState,
                          const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t s,
                          const std::int32_t* y, const std::int32_t* swapPositions,
                          double* moveEdgePot) noexcept;

}  // namespace orvel
