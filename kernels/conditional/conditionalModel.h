#pragma once
// The conditional model, as every conditional kernel reads it: the features
// of the training instances, the maps from (entry, feature) to a parameter
// number, the state counts and the graph. A view: the arrays stay the
// caller's, in the stored layouts below, and nothing is copied.
//
//   nodeFeatures  nInstances x nNodeFeatures x nNodes doubles: feature f of
//                 node n in instance i at [i + nInstances*(f + nNodeFeatures*n)]
//   edgeFeatures  nInstances x nEdgeFeatures x nEdges doubles, likewise
//   nodeMap       nNodes x maxState x nNodeFeatures int32: the number of the
//                 parameter weighing feature f of node n in state s; 0 or
//                 below: none
//   edgeMap       maxState x maxState x nEdges x nEdgeFeatures int32, first
//                 axis the state of the edge's first end
//   nStates       nNodes counts in 1..maxState; maxState is their largest
//                 entry (0 when nNodes is 0)
//   edgeEnds      nEdges x 2 1-based end nodes
//   V, E          the incidence index of edgeEnds (Orvel_buildIncidence);
//                 null where a kernel does not walk a node's edges
//                 (featurePotentials, accumulateLossGradient,
//                 accumulateFeatureCounts)
//
// Map entries of states beyond nStates are never read.
#include <cstdint>

namespace orvel {

struct ConditionalModel {
  const double* nodeFeatures;
  const double* edgeFeatures;
  const std::int32_t* nodeMap;
  const std::int32_t* edgeMap;
  const std::int32_t* nStates;
  const std::int32_t* edgeEnds;
  const std::int32_t* V;
  const std::int32_t* E;
  std::int32_t nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures;
};

}  // namespace orvel
