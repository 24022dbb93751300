#pragma once
#include <cstdint>

#include "core/arrays.h"
#include "kernels/conditional/conditionalModel.h"

namespace orvel {

// Log-linear potentials of one training instance.
//
//   m              the model (kernels/conditional/conditionalModel.h; V and E
//                  are not read)
//   params         nParams doubles (read); parameter p at [p-1]
//   i              0-based instance: only row i of the features is read
//   nodePot        nNodes x maxState (written), zero on entry
//   edgePot        maxState x maxState x nEdges (written), zero on entry
//
// nodePot(n,s) = exp(sum over f with nodeMap(n,s,f) > 0, in ascending f, of
// params[nodeMap(n,s,f)-1] * nodeFeatures(i,f,n)), the running sum held in the
// entry itself; edgePot likewise. Map entries are read for existing states
// only, and entries of states beyond nStates are never written, so they stay
// 0. Every parameter number read must lie in 1..nParams. No scratch.
void featurePotentials(const ConditionalModel& m, const double* params, std::int32_t i,
                       double* nodePot, double* edgePot) noexcept;

// featurePotentials with every map entry it reads (existing states only)
// checked against nParams as it reads it: returns false, with the outputs of
// no use, when an entry names a parameter above nParams (params is never read
// there). The same bits as featurePotentials otherwise.
bool featurePotentialsChecked(const ConditionalModel& m, const double* params, Index nParams,
                              std::int32_t i, double* nodePot, double* edgePot) noexcept;

// The same two on the arrays one by one.
void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t i, double* nodePot,
                       double* edgePot) noexcept;
bool featurePotentialsChecked(const double* params, Index nParams, const double* nodeFeatures,
                              const double* edgeFeatures, const std::int32_t* nodeMap,
                              const std::int32_t* edgeMap, const std::int32_t* nStates,
                              const std::int32_t* edgeEnds, std::int32_t nNodes,
                              std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                              std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                              std::int32_t i, double* nodePot, double* edgePot) noexcept;

}  // namespace orvel
