#include "kernels/mincut/expandShrinkLoop.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "kernels/mincut/detail/moveEnergies.h"
#include "kernels/mincut/detail/sweeps.h"
#include "kernels/moves/foldEdgeEnergies.h"

namespace orvel {
namespace {

template <class Energies>
MoveLoopResult shrinkLoop(Energies& energies, std::int32_t* y, std::int32_t maxSweeps,
                          const Cancel& cancel, MoveCut::ErrorFunction onError,
                          const MoveLoopScratch& scratch, MoveTrace* trace,
                          const MoveLoopOptions& options) {
  const auto& m = energies.model();
  const Index n = m.nNodes;
  const std::int32_t K = m.maxState;
  std::int32_t* candidate = scratch.labels;
  std::uint8_t* choice = scratch.choice;
  // exhausted[a + K*b]: the move of (a, b) failed on the current labelling.
  std::uint8_t* exhausted = scratch.exhausted;
  MoveCut cut(m.edgeEnds, m.nNodes, m.nEdges, onError);  // the same graph every move
  // Consecutive moves (a, b), (a, b + 1) differ only around the nodes in a:
  // with the flow kept, each resumes from the last.
  if (options.shrinkKeepsFlow) cut.keepFlow();
  // Move k of a sweep: a = k / K, then b = a first and the other states in order.
  const auto states = [K](Index k) {
    const auto a = static_cast<std::int32_t>(k / K), j = static_cast<std::int32_t>(k % K);
    return std::pair{a, j == 0 ? a : (j <= a ? j - 1 : j)};
  };
  const auto slot = [&](Index k) {
    const auto [a, b] = states(k);
    return a + Index{K} * b;
  };
  // How many nodes hold each state, counted afresh after a made move: with
  // no node in a, the move of (a, b) is that of (a, a), edge rule and all.
  std::vector<Index> held;
  try {
    held.assign(static_cast<std::size_t>(K), 0);
  } catch (const std::bad_alloc&) {
    return {MoveLoopStatus::outOfMemory, 0, 0, 0, 0};
  }
  bool counted = false;
  const auto noneHeld = [&](std::int32_t a) {
    if (!counted) {
      std::fill(held.begin(), held.end(), Index{0});
      for (Index i = 0; i < n; ++i) ++held[static_cast<std::size_t>(y[i] - 1)];
      counted = true;
    }
    return held[static_cast<std::size_t>(a)] == 0;
  };
  const auto move = [&](Index k, double& energy) {
    const auto [a, b] = states(k);
    // The same cut as the move of (a, a), which failed on this labelling.
    if (b != a && exhausted[a + Index{K} * a] && noneHeld(a)) {
      exhausted[a + Index{K} * b] = 1;
      return detail::MoveOutcome::failed;
    }
    energies.shrinkMove(a, b, y, scratch.moveNode, scratch.moveEdge);
    foldEdgeEnergies(scratch.moveNode, m.nNodes, scratch.moveEdge, m.edgeEnds, m.nEdges);
    MoveCutResult cutResult;
    if (!cut.solve(scratch.moveNode, scratch.moveEdge, m.edgeEnds, m.nNodes, m.nEdges, choice,
                   &cutResult))
      return detail::MoveOutcome::notFinite;
    // The candidate, and which nodes it moves (choice is reused for that).
    bool changes = false;
    for (Index i = 0; i < n; ++i) {
      candidate[i] = choice[i] == 1 ? a + 1 : energies.shrinkChoice(i, a, b, y[i]) + 1;
      choice[i] = candidate[i] != y[i];
      changes = changes || choice[i];
    }
    // The adjusted edges are not the model's: the change is the model's own.
    const double delta = changes ? detail::energyChange(energies, y, candidate, choice) : 0;
    if (!(delta < 0)) {
      exhausted[a + Index{K} * b] = 1;
      return detail::MoveOutcome::failed;
    }
    std::copy(candidate, candidate + n, y);
    counted = false;
    energy = energy + delta;
    std::fill(exhausted, exhausted + Index{K} * K, std::uint8_t{0});
    return detail::MoveOutcome::made;
  };
  return detail::runSweeps(energies, y, maxSweeps, cancel, exhausted, Index{K} * K, slot, states,
                           move, trace, options.report);
}

}  // namespace

MoveLoopResult expandShrinkLoop(const PotentialModel& model, std::int32_t* y,
                                std::int32_t maxSweeps, const Cancel& cancel,
                                MoveCut::ErrorFunction onError, const MoveLoopScratch& scratch,
                                MoveTrace* trace, const MoveLoopOptions& options) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return shrinkLoop(energies, y, maxSweeps, cancel, onError, scratch, trace, options);
}

MoveLoopResult expandShrinkLoop(const CompactModel& model, std::int32_t* y,
                                std::int32_t maxSweeps, const Cancel& cancel,
                                MoveCut::ErrorFunction onError, const MoveLoopScratch& scratch,
                                MoveTrace* trace, const MoveLoopOptions& options) {
  detail::CompactEnergies energies(model);
  return shrinkLoop(energies, y, maxSweeps, cancel, onError, scratch, trace, options);
}

}  // namespace orvel
