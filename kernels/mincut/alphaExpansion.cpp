/*
 * Lowers a labelling's energy by repeated expansion moves, with one loop serving both model forms
 * through an energies adapter. Each move builds a two-choice problem from the current y, folds it,
 * cuts it, and then either rewrites y or marks the state exhausted. The exhausted flags and y are
 * shared between the move and the sweep driver, so they must change together.
 */
#include "kernels/mincut/alphaExpansion.h"

#include <algorithm>
#include <utility>

#include "kernels/mincut/detail/moveEnergies.h"
#include "kernels/mincut/detail/sweeps.h"
#include "kernels/moves/foldEdgeEnergies.h"

namespace orvel {
namespace {

template <class Energies>
MoveLoopResult expansionLoop(Energies& energies, std::int32_t* y, std::int32_t maxSweeps,
                             const Cancel& cancel, MoveCut::ErrorFunction onError,
                             const MoveLoopScratch& scratch, MoveTrace* trace) {
  const auto& m = energies.model();
  const Index n = m.nNodes;
  const std::int32_t K = m.maxState;
  std::int32_t* swapPositions = scratch.labels;
  // The identity in 1-based positions: node i is paired with itself.
  for (Index i = 0; i < n; ++i) swapPositions[i] = static_cast<std::int32_t>(i + 1);
  std::uint8_t* exhausted = scratch.exhausted;
  MoveCut cut(m.edgeEnds, m.nNodes, m.nEdges, onError);  // the same graph every move
  // Move k expands state s = k; exhausted[s].
  const auto move = [&](Index k, double& energy) {
    const auto s = static_cast<std::int32_t>(k);
    energies.expandMove(s, y, swapPositions, scratch.moveNode, scratch.moveEdge);
    foldEdgeEnergies(scratch.moveNode, m.nNodes, scratch.moveEdge, m.edgeEnds, m.nEdges);
    MoveCutResult cutResult;
    // A failed solve returns before y, energy or the flags are touched.
    if (!cut.solve(scratch.moveNode, scratch.moveEdge, m.edgeEnds, m.nNodes, m.nEdges,
                   scratch.choice, &cutResult))
      return detail::MoveOutcome::notFinite;
    bool changes = false;
    // Choice 1 means taking state s. With s = 2, a node already at y = 3 that picks it stays as it
    // was and does not count as a change.
    for (Index i = 0; i < n && !changes; ++i) changes = scratch.choice[i] == 1 && y[i] != s + 1;
    // Written as a negation so that a NaN delta also counts as a failed move.
    if (!(cutResult.delta < 0 && changes)) {
      exhausted[s] = 1;
      return detail::MoveOutcome::failed;
    }
    for (Index i = 0; i < n; ++i)
      if (scratch.choice[i] == 1) y[i] = s + 1;
    energy = energy + cutResult.delta;
    // Earlier failures were judged against the old labelling, so every state becomes eligible
    // again; this has to precede setting the flag of s.
    std::fill(exhausted, exhausted + K, std::uint8_t{0});
    // An exact cut (no edge left out) is optimal over every expansion to s of
    // the new labelling too.
    exhausted[s] = cutResult.nDropped == 0;
    return detail::MoveOutcome::made;
  };
  return detail::runSweeps(
      energies, y, maxSweeps, cancel, exhausted, K, [](Index k) { return k; },
      [](Index k) { return std::pair{static_cast<std::int32_t>(k), static_cast<std::int32_t>(k)}; },
      move, trace);
}

}  // namespace

MoveLoopResult alphaExpansion(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                              const Cancel& cancel, MoveCut::ErrorFunction onError,
                              const MoveLoopScratch& scratch, MoveTrace* trace) {
  // Construction already takes the logarithms of all node potentials, so scratch.nodeEnergy must
  // stay untouched during the loop.
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return expansionLoop(energies, y, maxSweeps, cancel, onError, scratch, trace);
}

MoveLoopResult alphaExpansion(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                              const Cancel& cancel, MoveCut::ErrorFunction onError,
                              const MoveLoopScratch& scratch, MoveTrace* trace) {
  // Energies are read straight from the model here, so the node and table scratch is not used.
  detail::CompactEnergies energies(model);
  return expansionLoop(energies, y, maxSweeps, cancel, onError, scratch, trace);
}

}  // namespace orvel
