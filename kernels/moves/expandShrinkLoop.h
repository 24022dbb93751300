#pragma once
#include <cstdint>

#include "core/cancel.h"
#include "kernels/moves/moveCut.h"
#include "kernels/moves/moveModels.h"

namespace orvel {

// Decodes a model by expansion-shrink moves, the whole loop in one call;
// arguments as for alphaExpansion (scratch.exhausted holds maxState^2 bytes).
// Each sweep tries the pairs (a, b) of 0-based states, a = 0..maxState-1 and
// for each a first b = a, then b = 0..a-1, a+1..maxState-1, skipping a pair
// that failed on the current labelling. While no node holds a, the move of
// (a, b) is that of (a, a), bit for bit: once (a, a) fails, every (a, b) is
// counted as tried and failed without a cut (the trace as if it were cut).
// In the move of (a, b) every node may take a, and a node that holds a may
// instead shrink to b; any other node keeps its state. The sub-problem is
// made cuttable edge by edge (buildExpandShrinkMove, or its rule in energies
// for the compact model), folded and cut; the candidate labelling is kept
// only when the model's own energy change is negative. In the compact model
// a node in a whose state b is forbidden keeps a as its second choice. Of options, truncate and
// keepFlow are not read (the move's own rule makes every term cuttable);
// shrinkKeepsFlow (the default) resumes each cut from the last one's flow
// and search trees (MoveCut::keepFlow): consecutive pairs (a, b), (a, b+1)
// differ only around the nodes in a, so most cuts take a fraction of a
// fresh one's time. It gives a minimum cut each time; where several tie it
// may take another than a fresh graph would (the test models show none).
// With the flow kept, each move of a after the first on one labelling
// rewrites only what depends on b (the nodes in a, the edges touching them,
// the folded weights at their ends) and resumes the cut there
// (MoveCut::resolve): the bits of rebuilding every table, in time that
// grows with the nodes in a rather than with the model.
RunReport expandShrinkLoop(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                           const Cancel& cancel, const MoveCuts& cuts,
                           const MoveLoopScratch& scratch, MoveTrace* trace,
                           const MoveLoopOptions& options = {});
RunReport expandShrinkLoop(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                           const Cancel& cancel, const MoveCuts& cuts,
                           const MoveLoopScratch& scratch, MoveTrace* trace,
                           const MoveLoopOptions& options = {});

}  // namespace orvel
