#pragma once
#include <cstdint>

#include "core/cancel.h"
#include "core/threadUse.h"
#include "kernels/energy/compactModel.h"
#include "kernels/energy/minSum.h"

namespace orvel {

// Min-sum loopy belief propagation on a compact model: the passes of
// treeReweightedMinSum with every node's weight gamma = 1, so that a message
// is the least over the sender's states of its energy plus its other incoming
// messages plus the edge energy (kernels/energy/minSum.h).
//
//   model, maxIter, cancel, y, scratch, threads, progress   as for treeReweightedMinSum
//   tolerance  stop once no message entry of an iteration moved by more than
//              tolerance times the largest entry it wrote; 0 or less runs
//              maxIter iterations
//   trace      2 * maxIter doubles, or nullptr: per iteration (the lower energy
//              of its two labellings, its largest message change) (written)
//
// The result's bound is -Inf: loopy messages give no bound.
RunReport loopyMinSum(const CompactModel& model, std::int32_t maxIter, double tolerance,
                      const Cancel& cancel, std::int32_t* y, double* trace,
                      const MinSumScratch& scratch, ThreadUse threads = {},
                      const MinSumProgress& progress = {}) noexcept;

}  // namespace orvel
