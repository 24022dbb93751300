#pragma once
#include <cstdint>

#include "kernels/conditional/conditionalModel.h"

namespace orvel {

// Adds the gradient of one instance's negative log-likelihood into grad.
//
//   m             the model (kernels/conditional/conditionalModel.h; V and E
//                 are not read)
//   nodeBel       nNodes x maxState (read): marginal of node n in state s+1
//   edgeBel       maxState x maxState x nEdges (read), first axis the state of
//                 the edge's first end, as edgePot
//   Y             nInstances x nNodes 1-based labels (read); only row i
//   i             0-based instance
//   grad          nParams doubles (read and written): only added to; entries
//                 that no map entry names are never touched
//
// Node pass (n, s, f ascending), then edge pass (e, s1, s2, f ascending): for
// each map entry p > 0 of an existing state, grad[p-1] += feature * (belief -
// indicator of the observed state or pair), each sum stored before the next,
// so tied parameters see exactly this order. Labels are only compared. Every
// parameter number read must lie in 1..nParams. No scratch.
void accumulateLossGradient(const ConditionalModel& m, const double* nodeBel,
                            const double* edgeBel, const std::int32_t* Y, std::int32_t i,
                            double* grad) noexcept;

// The same on the arrays one by one.
void accumulateLossGradient(double* grad, const double* nodeBel, const double* edgeBel,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                            const double* nodeFeatures, const double* edgeFeatures,
                            const std::int32_t* Y, std::int32_t nNodes, std::int32_t nEdges,
                            std::int32_t maxState, std::int32_t nInstances,
                            std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                            std::int32_t i) noexcept;

}  // namespace orvel
