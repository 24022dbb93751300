#include "kernels/moves/alphaExpansion.h"

#include <algorithm>
#include <cmath>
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

// Raises the larger of E(1,2) and E(2,1) of each edge whose pair term is
// negative until it is not (by what rounding leaves of w, at least a step,
// where the exact value still falls short); returns how many edges changed.
Index truncateEdges(double* moveEdge, Index nEdges) noexcept {
  Index changed = 0;
  for (Index e = 0; e < nEdges; ++e) {
    double* four = moveEdge + 4 * e;
    if (!(pairTerm(four) < 0)) continue;
    double& raised = four[2] >= four[1] ? four[2] : four[1];
    const double other = &raised == &four[2] ? four[1] : four[2];
    raised = std::max(raised, (four[0] + four[3]) - other);
    for (double w = pairTerm(four); w < 0; w = pairTerm(four))
      raised = std::max(raised - w, std::nextafter(raised, HUGE_VAL));
    ++changed;
  }
  return changed;
}

// The model's energy change when the nodes with choice 1 take s + 1: node
// differences summed, edge differences summed, then the two sums added.
template <class Energies>
double expansionChange(Energies& energies, const std::int32_t* y, std::int32_t s,
                       const std::uint8_t* choice) noexcept {
  const auto& model = energies.model();
  const Index nEdges = model.nEdges;
  const auto state = [&](Index n) { return choice[n] == 1 ? Index{s} : Index{y[n] - 1}; };
  double nodeSum = 0, edgeSum = 0;
  for (Index n = 0; n < model.nNodes; ++n)
    if (state(n) != y[n] - 1) nodeSum += energies.node(n, s) - energies.node(n, y[n] - 1);
  for (Index e = 0; e < nEdges; ++e) {
    const Index n1 = model.edgeEnds[e] - 1, n2 = model.edgeEnds[e + nEdges] - 1;
    const Index s1 = state(n1), s2 = state(n2);
    if (s1 != y[n1] - 1 || s2 != y[n2] - 1)
      edgeSum += energies.edge(e, s1, s2) - energies.edge(e, y[n1] - 1, y[n2] - 1);
  }
  return nodeSum + edgeSum;
}

template <class Energies>
RunReport expansionLoop(Energies& energies, std::int32_t* y, std::int32_t maxSweeps,
                        const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                        MoveTrace* trace, const MoveLoopOptions& options) {
  const auto& model = energies.model();
  const Index nNodes = model.nNodes;
  const std::int32_t maxState = model.maxState;
  std::int32_t* swapPositions = scratch.labels;
  for (Index n = 0; n < nNodes; ++n) swapPositions[n] = static_cast<std::int32_t>(n + 1);
  std::uint8_t* exhausted = scratch.exhausted;
  // The same graph every move.
  const std::unique_ptr<MoveCut> cut =
      cuts.make(model.edgeEnds, model.nNodes, model.nEdges, cuts.onError);
  // With the flow kept, a graph per state as far as the budget goes, made
  // at the state's first move; a state beyond it, or a graph that cannot
  // keep its flow, uses the shared one.
  std::vector<std::unique_ptr<MoveCut>> stateCut;
  if (options.keepFlow) {
    const double fits = keptFlowBudget / cuts.keptFlowBytes(model.nNodes, model.nEdges);
    try {
      stateCut.resize(static_cast<std::size_t>(std::min<double>(maxState, std::floor(fits))));
    } catch (const std::bad_alloc&) {
      stateCut.clear();
    }
  }
  const auto cutOf = [&](std::int32_t s) -> MoveCut& {
    if (static_cast<std::size_t>(s) >= stateCut.size()) return *cut;
    auto& kept = stateCut[static_cast<std::size_t>(s)];
    if (!kept) {
      try {
        kept = cuts.make(model.edgeEnds, model.nNodes, model.nEdges, cuts.onError);
      } catch (const std::bad_alloc&) {
      }
      if (!kept || !kept->keepFlow()) {
        stateCut.resize(static_cast<std::size_t>(s));  // no more graphs of their own
        return *cut;
      }
    }
    return *kept;
  };
  // Move k expands state s = k; exhausted[s].
  const auto move = [&](Index k, double& energy) {
    const auto s = static_cast<std::int32_t>(k);
    energies.expandMove(s, y, swapPositions, scratch.moveNode, scratch.moveEdge);
    const Index nTruncated = options.truncate ? truncateEdges(scratch.moveEdge, model.nEdges) : 0;
    foldEdgeEnergies(scratch.moveNode, model.nNodes, scratch.moveEdge, model.edgeEnds,
                     model.nEdges);
    MoveCutResult cutResult;
    if (!cutOf(s).solve(scratch.moveNode, scratch.moveEdge, model.edgeEnds, model.nNodes,
                        model.nEdges, scratch.choice, &cutResult))
      return detail::MoveOutcome::notFinite;
    bool changes = false;
    for (Index n = 0; n < nNodes && !changes; ++n)
      changes = scratch.choice[n] == 1 && y[n] != s + 1;
    // A truncated cut's change is in the raised energies: the model's own is taken.
    if (changes && nTruncated > 0) {
      cutResult.delta = expansionChange(energies, y, s, scratch.choice);
      cutResult.nDropped = 1;  // not exact
    }
    if (!(cutResult.delta < 0 && changes)) {
      exhausted[s] = 1;
      return detail::MoveOutcome::failed;
    }
    for (Index n = 0; n < nNodes; ++n)
      if (scratch.choice[n] == 1) y[n] = s + 1;
    energy = energy + cutResult.delta;
    std::fill(exhausted, exhausted + maxState, std::uint8_t{0});
    // An exact cut (no edge left out) is optimal over every expansion to s of
    // the new labelling too.
    exhausted[s] = cutResult.nDropped == 0;
    return detail::MoveOutcome::made;
  };
  return detail::runSweeps(
      energies, y, maxSweeps, cancel, exhausted, maxState, [](Index k) { return k; },
      [](Index k) {
        return std::pair{static_cast<std::int32_t>(k), static_cast<std::int32_t>(k)};
      },
      move, trace, options.report);
}

}  // namespace

RunReport alphaExpansion(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                         const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                         MoveTrace* trace, const MoveLoopOptions& options) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return expansionLoop(energies, y, maxSweeps, cancel, cuts, scratch, trace, options);
}

RunReport alphaExpansion(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                         const Cancel& cancel, const MoveCuts& cuts, const MoveLoopScratch& scratch,
                         MoveTrace* trace, const MoveLoopOptions& options) {
  detail::CompactEnergies energies(model);
  return expansionLoop(energies, y, maxSweeps, cancel, cuts, scratch, trace, options);
}

}  // namespace orvel
