#pragma once
// The pairwise model as the graph utilities and the message-passing kernels
// take it: a checked view of the caller's arrays, which it does not own.
//
//   nodePot   nNodes x maxState: potential of node n in state s at
//             [n + nNodes*s]
//   edgePot   maxState x maxState x nEdges: entry (s1, s2, e) at
//             [s1 + maxState*(s2 + maxState*e)], s1 the state of the edge's
//             first end, s2 that of its second
//   edgeEnds  nEdges x 2, 1-based end nodes in 1..nNodes
//   nStates   nNodes state counts in 1..maxState
//   V, E      the incidence index of edgeEnds (buildIncidence); null where a
//             kernel reads none
#include <cstdint>

namespace orvel {

struct PairwiseModel {
  const double* nodePot;
  const double* edgePot;
  const std::int32_t* edgeEnds;
  const std::int32_t* nStates;
  const std::int32_t* V;
  const std::int32_t* E;
  std::int32_t nNodes, maxState, nEdges;
};

}  // namespace orvel
