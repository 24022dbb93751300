#pragma once
#include <cstdint>

#include "core/cancel.h"
#include "core/threadUse.h"
#include "kernels/energy/compactModel.h"
#include "kernels/energy/minSum.h"

namespace orvel {

// Sequential tree-reweighted min-sum message passing with its monotone lower
// bound, over the monotone chains in node order (kernels/energy/minSum.h and
// kernels/energy/detail/minSumPasses.h give the arithmetic and the bound).
//
//   model      a compact model that checkCompactModel accepts, with nStates, V
//              and E given (none of them null: the decoders read all three)
//   maxIter    largest number of iterations (forward and backward pass); <= 0
//              runs none and returns the start labelling
//   tolerance  stop once an iteration's bound rises by at most tolerance times
//              itself, or the best energy is within tolerance times itself of
//              the best bound (the plug-in's default is energyTolerance); 0 or
//              less runs maxIter iterations
//   cancel     asked before each iteration
//   y          nNodes int32: the best labelling found, 1-based (written)
//   trace      2 * maxIter doubles, or nullptr: per iteration (the lower energy
//              of its two labellings, its bound) (written)
//   scratch    as listed in minSum.h, zero-filled
//   threads    up to this many threads (ThreadUse, core/threads.h): the passes
//              run on a team where the level schedule says it gains, with the
//              same bits as on one thread
//   progress   its report, if any, made after each iteration (minSum.h)
//
// The bound returned is the largest of the iterations' bounds (exactly the
// trace's largest), or without iterations the bound of zero messages (every
// node's least energy plus every edge's weight times its table's least entry,
// which no iteration's bound is below but by rounding); it never exceeds the
// least energy of the model, up to the rounding of its sums. On a model whose graph is a chain the first
// iteration's bound is the least energy.
RunReport treeReweightedMinSum(const CompactModel& model, std::int32_t maxIter,
                               double tolerance, const Cancel& cancel, std::int32_t* y,
                               double* trace, const MinSumScratch& scratch,
                               ThreadUse threads = {},
                               const MinSumProgress& progress = {}) noexcept;

}  // namespace orvel
