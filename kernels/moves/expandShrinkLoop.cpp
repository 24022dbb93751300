#include "kernels/moves/expandShrinkLoop.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "kernels/moves/detail/moveEnergies.h"
#include "kernels/moves/detail/sweeps.h"
#include "kernels/moves/foldEdgeEnergies.h"
#include "kernels/moves/moveCut.h"

namespace orvel {
namespace {

template <class Energies>
RunReport shrinkLoop(Energies& energies, std::int32_t* y, std::int32_t maxSweeps,
                     const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                     MoveTrace* trace, const MoveLoopOptions& options) {
  const auto& model = energies.model();
  const Index nNodes = model.nNodes;
  const std::int32_t maxState = model.maxState;
  std::int32_t* candidate = scratch.labels;
  std::uint8_t* choice = scratch.choice;
  // exhausted[a + maxState*b]: the move of (a, b) failed on the current labelling.
  std::uint8_t* exhausted = scratch.exhausted;
  // The same graph every move.
  const std::unique_ptr<MoveCut> cut =
      cuts.make(model.edgeEnds, model.nNodes, model.nEdges, cuts.onError);
  // Consecutive moves (a, b), (a, b + 1) differ only around the nodes in a:
  // with the flow kept, each resumes from the last.
  if (options.shrinkKeepsFlow) cut->keepFlow();
  // Move k of a sweep: a = k / maxState, then b = a first and the other states in order.
  const auto states = [maxState](Index k) {
    const auto a = static_cast<std::int32_t>(k / maxState), j = static_cast<std::int32_t>(k % maxState);
    return std::pair{a, j == 0 ? a : (j <= a ? j - 1 : j)};
  };
  const auto slot = [&](Index k) {
    const auto [a, b] = states(k);
    return a + Index{maxState} * b;
  };
  // How many nodes hold each state, counted afresh after a made move: with
  // no node in a, the move of (a, b) is that of (a, a), edge rule and all.
  std::vector<Index> held;
  try {
    held.assign(static_cast<std::size_t>(maxState), 0);
  } catch (const std::bad_alloc&) {
    RunReport result;
    result.outOfMemory = true;
    return result;
  }
  bool counted = false;
  const auto noneHeld = [&](std::int32_t a) {
    if (!counted) {
      std::fill(held.begin(), held.end(), Index{0});
      for (Index n = 0; n < nNodes; ++n) ++held[static_cast<std::size_t>(y[n] - 1)];
      counted = true;
    }
    return held[static_cast<std::size_t>(a)] == 0;
  };
  const auto move = [&](Index k, double& energy) {
    const auto [a, b] = states(k);
    // The same cut as the move of (a, a), which failed on this labelling.
    if (b != a && exhausted[a + Index{maxState} * a] && noneHeld(a)) {
      exhausted[a + Index{maxState} * b] = 1;
      return detail::MoveOutcome::failed;
    }
    energies.shrinkMove(a, b, y, scratch.moveNode, scratch.moveEdge);
    foldEdgeEnergies(scratch.moveNode, model.nNodes, scratch.moveEdge, model.edgeEnds, model.nEdges);
    MoveCutResult cutResult;
    if (!cut->solve(scratch.moveNode, scratch.moveEdge, model.edgeEnds, model.nNodes, model.nEdges, choice,
                   &cutResult))
      return detail::MoveOutcome::notFinite;
    // The candidate, and which nodes it moves (choice is reused for that).
    bool changes = false;
    for (Index n = 0; n < nNodes; ++n) {
      candidate[n] = choice[n] == 1 ? a + 1 : energies.shrinkChoice(n, a, b, y[n]) + 1;
      choice[n] = candidate[n] != y[n];
      changes = changes || choice[n];
    }
    // The adjusted edges are not the model's: the change is the model's own.
    const double delta = changes ? detail::energyChange(energies, y, candidate, choice) : 0;
    if (!(delta < 0)) {
      exhausted[a + Index{maxState} * b] = 1;
      return detail::MoveOutcome::failed;
    }
    std::copy(candidate, candidate + nNodes, y);
    counted = false;
    energy = energy + delta;
    std::fill(exhausted, exhausted + Index{maxState} * maxState, std::uint8_t{0});
    return detail::MoveOutcome::made;
  };
  return detail::runSweeps(energies, y, maxSweeps, cancel, exhausted, Index{maxState} * maxState, slot, states,
                           move, trace, options.report);
}

}  // namespace

RunReport expandShrinkLoop(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                           const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                           MoveTrace* trace, const MoveLoopOptions& options) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return shrinkLoop(energies, y, maxSweeps, cancel, cuts, scratch, trace, options);
}

RunReport expandShrinkLoop(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                           const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                           MoveTrace* trace, const MoveLoopOptions& options) {
  detail::CompactEnergies energies(model);
  return shrinkLoop(energies, y, maxSweeps, cancel, cuts, scratch, trace, options);
}

}  // namespace orvel
