#pragma once
#include <cstdint>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/threadUse.h"
#include "kernels/conditional/conditionalModel.h"

namespace orvel {

// Negative log pseudo-likelihood of a list of training instances and its
// gradient, in one pass per instance and in log domain: the objective that
// featurePotentials followed by accumulatePseudoLoss gives instance by
// instance, without forming any potential.
//
//   m             the model (kernels/conditional/conditionalModel.h), V and E
//                 included
//   params        nParams doubles (read); parameter p at [p-1]
//   Y             nInstances x nNodes labels (read), each in 1..nStates(n) for
//                 the instances listed
//   instances     nList 1-based instance numbers (read), each in 1..nInstances;
//                 an instance may be listed more than once
//   nSlots        instances held at once, at least 1; scratch holds
//                 pseudoObjectiveScratch(nParams, maxState, nNodeFeatures,
//                 nEdgeFeatures, nSlots) doubles
//   loss          one double (written): the sum over the list
//   grad          nParams doubles (written): the gradient of that sum
//   threads       threads to run the instances on (the caller's included)
//
// Node n of an instance contributes log(sum over its states of exp(w(s))) -
// w(y(n)), where w(s) is the score of node n in state s plus, for each edge
// at n in the order of E, the score of that edge with n in state s and the
// other end at its observed state (a self-loop, met twice, takes its column
// (s, y(n)) twice, as the specified pipeline does). The largest w is taken
// out before exp, so scores beyond the range of exp still give a finite
// loss. Each instance is summed from zero on its own, node after node, and
// the instances' losses and gradients are then added in list order, so the
// bits do not depend on the threads or nSlots.
//
// Returns false when a map entry read (existing states only) names a
// parameter above nParams; such entries are skipped, and loss and grad are
// then of no use.
//
// cancel is polled on the caller's thread only, before each group of
// instances and between blocks of nodes; once it is true every thread stops
// at its next block, *cancelled (when given) is set, and loss and grad are of
// no use.
bool pseudoObjective(const ConditionalModel& m, const double* params, Index nParams,
                     const std::int32_t* Y, const std::int32_t* instances, Index nList,
                     Index nSlots, double* loss, double* grad, double* scratch,
                     const Cancel& cancel = {}, ThreadUse threads = {},
                     bool* cancelled = nullptr) noexcept;

// The same on the arrays one by one.
bool pseudoObjective(const double* params, Index nParams, const double* nodeFeatures,
                     const double* edgeFeatures, const std::int32_t* nodeMap,
                     const std::int32_t* edgeMap, const std::int32_t* nStates,
                     const std::int32_t* edgeEnds, const std::int32_t* V, const std::int32_t* E,
                     const std::int32_t* Y, const std::int32_t* instances, Index nList,
                     std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                     std::int32_t nInstances, std::int32_t nNodeFeatures,
                     std::int32_t nEdgeFeatures, ThreadUse threads, Index nSlots, double* loss,
                     double* grad, double* scratch, const Cancel& cancel = {},
                     bool* cancelled = nullptr) noexcept;

// Scratch doubles that pseudoObjective needs for nSlots instances at once.
Index pseudoObjectiveScratch(Index nParams, std::int32_t maxState, std::int32_t nNodeFeatures,
                             std::int32_t nEdgeFeatures, Index nSlots) noexcept;

// Instances to hold at once: every one listed, unless their gradients would
// pass about 32 MB; never fewer than the threads that work on them.
Index pseudoObjectiveSlots(Index nList, Index nParams, ThreadUse threads) noexcept;

}  // namespace orvel
