#pragma once
#include <cstdint>

#include "core/arrays.h"

namespace orvel {

// Log-linear potentials of one training instance.
//
//   params         nParams doubles (read); parameter p at [p-1]
//   nodeFeatures   nInstances x nNodeFeatures x nNodes (read); only row t
//   edgeFeatures   nInstances x nEdgeFeatures x nEdges (read); only row t
//   nodeMap        nNodes x maxState x nNodeFeatures int32 (read): the number
//                  of the parameter weighing feature f of node n in state s;
//                  0 or below: none
//   edgeMap        maxState x maxState x nEdges x nEdgeFeatures int32 (read),
//                  first axis the state of the edge's first end
//   nStates        nNodes counts in 1..maxState (read); maxState is their
//                  largest entry
//   edgeEnds       nEdges x 2 1-based end nodes (read)
//   t              0-based instance
//   nodePot        nNodes x maxState (written), zero on entry
//   edgePot        maxState x maxState x nEdges (written), zero on entry
//
// nodePot(n,s) = exp(sum over f with nodeMap(n,s,f) > 0, in ascending f, of
// params[nodeMap(n,s,f)-1] * nodeFeatures(t,f,n)), the running sum held in the
// entry itself; edgePot likewise. Map entries are read for existing states
// only, and entries of states beyond nStates are never written, so they stay
// 0. Every parameter number read must lie in 1..nParams. No scratch.
void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t t, double* nodePot,
                       double* edgePot) noexcept;

// featurePotentials with every map entry it reads (existing states only)
// checked against nParams as it reads it: returns false, with the outputs of
// no use, when an entry names a parameter above nParams (params is never read
// there). The same bits as featurePotentials otherwise.
bool featurePotentialsChecked(const double* params, Index nParams, const double* nodeFeatures,
                              const double* edgeFeatures, const std::int32_t* nodeMap,
                              const std::int32_t* edgeMap, const std::int32_t* nStates,
                              const std::int32_t* edgeEnds, std::int32_t nNodes,
                              std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                              std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                              std::int32_t t, double* nodePot, double* edgePot) noexcept;

}  // namespace orvel
