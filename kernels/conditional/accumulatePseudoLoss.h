#pragma once
#include <cstdint>

#include "core/arrays.h"
#include "kernels/conditional/conditionalModel.h"

namespace orvel {

// Adds one instance's negative log pseudo-likelihood into *loss and its
// gradient into grad.
//
//   m             the model (kernels/conditional/conditionalModel.h), V and E
//                 included
//   nodePot       nNodes x maxState (read), the instance's potentials as
//                 featurePotentials makes them
//   edgePot       maxState x maxState x nEdges (read), first axis the state of
//                 the edge's first end
//   Y             nInstances x nNodes labels (read), row i only; each label is
//                 used as an index and must lie in 1..nStates(n)
//   i             0-based instance
//   loss          one double (read and written): only added to
//   grad          nParams doubles (read and written): only added to
//   condDist      maxState doubles of scratch for a node's conditional (nodes
//                 of 2 to 5 states keep theirs in registers)
//
// Node by node: the conditional weights of the node's states given its
// neighbours' observed states (node potential, then one factor per edge in
// the order of E), their sum Z, loss -= ln(weight of y(n)) then loss += ln Z,
// normalisation, then the node terms (s, f ascending) and the edge terms (E
// order, s, f ascending) of the gradient, each update stored before the next.
// A zero weight at the observed state makes loss +Inf (unguarded logs).
void accumulatePseudoLoss(const ConditionalModel& m, const double* nodePot,
                          const double* edgePot, const std::int32_t* Y, std::int32_t i,
                          double* loss, double* grad, double* condDist) noexcept;

// accumulatePseudoLoss with every map entry the gradient reads checked
// against nParams as it is read: returns false when one names a parameter
// above nParams. Such entries are skipped, so grad is never written out of
// range, but loss and grad then hold part of the instance's terms. The same
// bits as accumulatePseudoLoss otherwise.
bool accumulatePseudoLossChecked(const ConditionalModel& m, const double* nodePot,
                                 const double* edgePot, const std::int32_t* Y, std::int32_t i,
                                 Index nParams, double* loss, double* grad,
                                 double* condDist) noexcept;

// The same two on the arrays one by one.
void accumulatePseudoLoss(double* loss, double* grad, const double* nodePot,
                          const double* edgePot, const std::int32_t* edgeEnds,
                          const std::int32_t* V, const std::int32_t* E,
                          const std::int32_t* nStates, const std::int32_t* nodeMap,
                          const std::int32_t* edgeMap, const double* nodeFeatures,
                          const double* edgeFeatures, const std::int32_t* Y, std::int32_t nNodes,
                          std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                          std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures, std::int32_t i,
                          double* condDist) noexcept;
bool accumulatePseudoLossChecked(double* loss, double* grad, Index nParams, const double* nodePot,
                                 const double* edgePot, const std::int32_t* edgeEnds,
                                 const std::int32_t* V, const std::int32_t* E,
                                 const std::int32_t* nStates, const std::int32_t* nodeMap,
                                 const std::int32_t* edgeMap, const double* nodeFeatures,
                                 const double* edgeFeatures, const std::int32_t* Y,
                                 std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                                 std::int32_t nInstances, std::int32_t nNodeFeatures,
                                 std::int32_t nEdgeFeatures, std::int32_t i,
                                 double* condDist) noexcept;

}  // namespace orvel
