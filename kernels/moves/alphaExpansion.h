#pragma once
#include <cstdint>

#include "core/cancel.h"
#include "kernels/moves/moveCut.h"
#include "kernels/moves/moveModels.h"

namespace orvel {

// Decodes a model by expansion moves, the whole loop in one call.
//   model      potentials (energies -log p) or the compact energy model
//   y          nNodes 1-based states in 1..maxState (read and written): the
//              start labelling, then the result; its energy must be finite
//   maxSweeps  sweeps at most (none when <= 0)
//   cancel     polled before each move
//   cuts       where the loop's graphs come from (the min-cut adapter's
//              minCutGraphs, kernels/mincut/minCutGraph.h)
//   scratch    MoveLoopScratch (nodeEnergy for potentials only)
//   trace      filled (cleared first)
// Each sweep tries s = 0..maxState-1 in order, skipping a state whose move
// cannot lower the energy of the current labelling: one that failed on it,
// or one just made whose cut left no edge out (it is then optimal over every
// expansion to s). A move builds the expansion sub-problem in energies
// (buildExpandMove), folds it (foldEdgeEnergies), and cuts it (MoveCut) on one
// graph kept for the call; it is made only when the cut's energy change is
// negative and some node changes state. The loop ends after a sweep in which
// every state is exhausted, or after maxSweeps. options.truncate: see
// MoveLoopOptions (a truncated move counts as an inexact cut).
// How the run ended: a RunReport as moveModels.h describes it.
RunReport alphaExpansion(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                         const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                         MoveTrace* trace, const MoveLoopOptions& options = {});
RunReport alphaExpansion(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                         const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                         MoveTrace* trace, const MoveLoopOptions& options = {});

}  // namespace orvel
