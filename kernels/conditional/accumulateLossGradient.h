#pragma once
#include <cstdint>

namespace orvel {

// Adds the gradient of one instance's negative log-likelihood into grad.
//
//   grad          nParams doubles (read and written): only added to; entries
//                 that no map entry names are never touched
//   nodeBel       nNodes x maxState (read): marginal of node n in state s+1
//   edgeBel       maxState x maxState x nEdges (read), first axis the state of
//                 the edge's first end, as edgePot
//   edgeEnds, nStates, nodeMap, edgeMap, nodeFeatures, edgeFeatures: as in
//                 featurePotentials (read); maxState = largest entry of nStates
//   Y             nInstances x nNodes 1-based labels (read); only row t
//   t             0-based instance
//
// Node pass (n, s, f ascending), then edge pass (e, s1, s2, f ascending): for
// each map entry p > 0 of an existing state, grad[p-1] += feature * (belief -
// indicator of the observed state or pair), each sum stored before the next,
// so tied parameters see exactly this order. Labels are only compared. Every
// parameter number read must lie in 1..nParams. No scratch.
void accumulateLossGradient(double* grad, const double* nodeBel, const double* edgeBel,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                            const double* nodeFeatures, const double* edgeFeatures,
                            const std::int32_t* Y, std::int32_t nNodes, std::int32_t nEdges,
                            std::int32_t maxState, std::int32_t nInstances,
                            std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                            std::int32_t t) noexcept;

}  // namespace orvel
