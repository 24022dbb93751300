#pragma once
#include <cstdint>

namespace orvel {

// The two-label sub-problem of an expansion-shrink move, made representable
// by a minimum cut. Choice 1 of node n is the expansion state s1; choice 2 is
// the shrink state s2 when y(n) = s1+1, else y(n) itself.
//   y            nNodes 1-based current states (read)
//   s1, s2       0-based expansion and shrink states, in 0..maxState-1
//   nodePot      nNodes x maxState potentials (read)
//   edgePot      maxState x maxState x nEdges potentials (read)
//   edgeEnds     nEdges x 2, 1-based end nodes (read)
//   moveNodePot  2*nNodes values (written): plain copies of node potentials,
//                the layout of buildExpandMove
//   moveEdgePot  4*nEdges values (written): per edge exp(-E) of the energies
//                E = -ln P of (1,1), (2,1), (1,2), (2,2), after at most one
//                entry per edge was moved so that
//                E(1,1) + E(2,2) <= E(1,2) + E(2,1); the entry moved depends
//                on which end currently holds s1 (or s2), see
//                detail/shrinkRule.h
// Previous contents of both written tables are ignored. No scratch. The two
// halves below write one table each.
void buildExpandShrinkMove(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                           const double* nodePot, std::int32_t nNodes, std::int32_t maxState,
                           const double* edgePot, const std::int32_t* edgeEnds, std::int32_t nEdges,
                           double* moveNodePot, double* moveEdgePot) noexcept;

// moveNodePot alone.
void buildExpandShrinkMoveNodes(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                                const double* nodePot, std::int32_t nNodes,
                                double* moveNodePot) noexcept;
// moveEdgePot alone.
void buildExpandShrinkMoveEdges(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                                const double* edgePot, std::int32_t maxState,
                                const std::int32_t* edgeEnds, std::int32_t nEdges,
                                double* moveEdgePot) noexcept;

}  // namespace orvel
