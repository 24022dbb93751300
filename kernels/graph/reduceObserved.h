#pragma once
#include <cstdint>

namespace orvel {

// Reduction of a model to its free nodes, given the states of the observed
// ones. Up to one constant factor, the reduced model gives every labelling of
// the free nodes the potential that the full model gives it together with the
// observed states.
//
// clamped holds nNodes entries: 0 for a free node, otherwise the 1-based state
// in which the node is observed (in 1..nStates(n)).

struct FreeCounts {
  std::int32_t nFree;       // nodes with clamped(n) = 0
  std::int32_t nFreeEdges;  // edges whose two ends are both free
};

// The output sizes of reduceClamped. edgeEnds is nEdges x 2, 1-based.
FreeCounts countFree(const std::int32_t* clamped, const std::int32_t* edgeEnds,
                     std::int32_t nNodes, std::int32_t nEdges) noexcept;

// Inputs (read):
//   nodePot   nNodes x maxState
//   edgePot   maxState x maxState x nEdges, first axis the first end's state
//   nStates   nNodes entries in 1..maxState
//   edgeEnds  nEdges x 2
//   V, E      the incidence index of edgeEnds (buildIncidence)
//   clamped   nNodes entries
// Outputs (written; all zero on entry), sizes from countFree:
//   reducedNodePot   nFree x maxState: each free node's potentials, multiplied
//                    by the edgePot slice that each observed neighbour selects,
//                    in the node's incidence order (ascending edge number),
//                    each product rounded to a double before the next
//   newNodeNum       nNodes: 1-based number in the reduced model, 0 if observed
//   reducedNStates   nFree
//   reducedEdgePot   maxState x maxState x nFreeEdges: slices of kept edges
//   reducedEdgeEnds  nFreeEdges x 2: new node numbers, ends in their order
//   newEdgeNum       nEdges: 1-based number in the reduced model, 0 if dropped
// Free nodes and kept edges keep their relative order. Entries for states
// beyond nStates stay 0. Observed nodes' own potentials are not read; an edge
// between two observed nodes contributes nothing, and a self-loop on a free
// node is kept and folds nothing. No scratch.
void reduceClamped(const double* nodePot, const double* edgePot, const std::int32_t* nStates,
                   const std::int32_t* edgeEnds, const std::int32_t* V, const std::int32_t* E,
                   const std::int32_t* clamped, std::int32_t nNodes, std::int32_t maxState,
                   std::int32_t nEdges, std::int32_t nFree, std::int32_t nFreeEdges,
                   double* reducedNodePot, std::int32_t* newNodeNum,
                   std::int32_t* reducedNStates, double* reducedEdgePot,
                   std::int32_t* reducedEdgeEnds, std::int32_t* newEdgeNum) noexcept;

}  // namespace orvel
