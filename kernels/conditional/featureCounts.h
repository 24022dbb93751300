#pragma once
#include <cstdint>

#include "kernels/conditional/conditionalModel.h"

namespace orvel {

// Adds the feature counts of one labelling of one instance into counts: the
// joint feature map of the log-linear model, whose inner product with the
// parameters is the labelling's log-potential.
//
//   m             the model (kernels/conditional/conditionalModel.h; nStates,
//                 V and E are not read)
//   y             nNodes 1-based labels (read), y[n] in 1..nStates(n)
//   i             0-based instance
//   counts        nParams doubles (read and written): only added to; entries
//                 that no map entry read names are never touched
//
// Node pass (n, f ascending), then edge pass (e, f ascending): for each map
// entry p > 0 of the labelled state (node) or state pair (edge),
// counts[p-1] += feature, each sum stored before the next. That is the order
// in which accumulateLossGradient adds its nonzero terms, so its gradient from
// all-zero beliefs with labels y is exactly the negated counts (zeros' signs
// aside). Every parameter number read must lie in 1..nParams. No scratch.
void accumulateFeatureCounts(const ConditionalModel& m, const std::int32_t* y, std::int32_t i,
                             double* counts) noexcept;

// The same on the arrays one by one.
void accumulateFeatureCounts(double* counts, const std::int32_t* y, const std::int32_t* edgeEnds,
                             const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                             const double* nodeFeatures, const double* edgeFeatures,
                             std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                             std::int32_t nInstances, std::int32_t nNodeFeatures,
                             std::int32_t nEdgeFeatures, std::int32_t i) noexcept;

}  // namespace orvel
