#include "kernels/mincut/alphaExpansion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>
#include <utility>

#include "kernels/mincut/detail/moveEnergies.h"
#include "kernels/mincut/detail/sweeps.h"
#include "kernels/moves/foldEdgeEnergies.h"

namespace orvel {
namespace {

// Raises the larger of E(1,2) and E(2,1) of each edge whose pair term is
// negative until it is not (by what rounding leaves of w, at least a step,
// where the exact value still falls short); returns how many edges changed.
Index truncateEdges(double* moveEdge, Index nEdges) noexcept {
  Index changed = 0;
  for (Index e = 0; e < nEdges; ++e) {
    double* E = moveEdge + 4 * e;
    if (!(pairTerm(E) < 0)) continue;
    double& raised = E[2] >= E[1] ? E[2] : E[1];
    const double other = &raised == &E[2] ? E[1] : E[2];
    raised = std::max(raised, (E[0] + E[3]) - other);
    for (double w = pairTerm(E); w < 0; w = pairTerm(E))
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
  const auto& m = energies.model();
  const Index nE = m.nEdges;
  const auto state = [&](Index i) { return choice[i] == 1 ? Index{s} : Index{y[i] - 1}; };
  double nodeSum = 0, edgeSum = 0;
  for (Index i = 0; i < m.nNodes; ++i)
    if (state(i) != y[i] - 1) nodeSum += energies.node(i, s) - energies.node(i, y[i] - 1);
  for (Index e = 0; e < nE; ++e) {
    const Index i = m.edgeEnds[e] - 1, j = m.edgeEnds[e + nE] - 1;
    const Index ki = state(i), kj = state(j);
    if (ki != y[i] - 1 || kj != y[j] - 1)
      edgeSum += energies.edge(e, ki, kj) - energies.edge(e, y[i] - 1, y[j] - 1);
  }
  return nodeSum + edgeSum;
}

template <class Energies>
MoveLoopResult expansionLoop(Energies& energies, std::int32_t* y, std::int32_t maxSweeps,
                             const Cancel& cancel, MoveCut::ErrorFunction onError,
                             const MoveLoopScratch& scratch, MoveTrace* trace,
                             const MoveLoopOptions& options) {
  const auto& m = energies.model();
  const Index n = m.nNodes;
  const std::int32_t K = m.maxState;
  std::int32_t* swapPositions = scratch.labels;
  for (Index i = 0; i < n; ++i) swapPositions[i] = static_cast<std::int32_t>(i + 1);
  std::uint8_t* exhausted = scratch.exhausted;
  MoveCut cut(m.edgeEnds, m.nNodes, m.nEdges, onError);  // the same graph every move
  // With the flow kept, a graph per state as far as the budget goes, made
  // at the state's first move; a state beyond it, or a graph that cannot
  // keep its flow, uses the shared one.
  std::vector<std::unique_ptr<MoveCut>> stateCut;
  if (options.keepFlow) {
    const double fits = keptFlowBudget / MoveCut::keptFlowBytes(m.nNodes, m.nEdges);
    try {
      stateCut.resize(static_cast<std::size_t>(std::min<double>(K, std::floor(fits))));
    } catch (const std::bad_alloc&) {
      stateCut.clear();
    }
  }
  const auto cutOf = [&](std::int32_t s) -> MoveCut& {
    if (static_cast<std::size_t>(s) >= stateCut.size()) return cut;
    auto& kept = stateCut[static_cast<std::size_t>(s)];
    if (!kept) {
      kept.reset(new (std::nothrow) MoveCut(m.edgeEnds, m.nNodes, m.nEdges, onError));
      if (!kept || !kept->keepFlow()) {
        stateCut.resize(static_cast<std::size_t>(s));  // no more graphs of their own
        return cut;
      }
    }
    return *kept;
  };
  // Move k expands state s = k; exhausted[s].
  const auto move = [&](Index k, double& energy) {
    const auto s = static_cast<std::int32_t>(k);
    energies.expandMove(s, y, swapPositions, scratch.moveNode, scratch.moveEdge);
    const Index nTruncated = options.truncate ? truncateEdges(scratch.moveEdge, m.nEdges) : 0;
    foldEdgeEnergies(scratch.moveNode, m.nNodes, scratch.moveEdge, m.edgeEnds, m.nEdges);
    MoveCutResult cutResult;
    if (!cutOf(s).solve(scratch.moveNode, scratch.moveEdge, m.edgeEnds, m.nNodes, m.nEdges,
                        scratch.choice, &cutResult))
      return detail::MoveOutcome::notFinite;
    bool changes = false;
    for (Index i = 0; i < n && !changes; ++i) changes = scratch.choice[i] == 1 && y[i] != s + 1;
    // A truncated cut's change is in the raised energies: the model's own is taken.
    if (changes && nTruncated > 0) {
      cutResult.delta = expansionChange(energies, y, s, scratch.choice);
      cutResult.nDropped = 1;  // not exact
    }
    if (!(cutResult.delta < 0 && changes)) {
      exhausted[s] = 1;
      return detail::MoveOutcome::failed;
    }
    for (Index i = 0; i < n; ++i)
      if (scratch.choice[i] == 1) y[i] = s + 1;
    energy = energy + cutResult.delta;
    std::fill(exhausted, exhausted + K, std::uint8_t{0});
    // An exact cut (no edge left out) is optimal over every expansion to s of
    // the new labelling too.
    exhausted[s] = cutResult.nDropped == 0;
    return detail::MoveOutcome::made;
  };
  return detail::runSweeps(
      energies, y, maxSweeps, cancel, exhausted, K, [](Index k) { return k; },
      [](Index k) { return std::pair{static_cast<std::int32_t>(k), static_cast<std::int32_t>(k)}; },
      move, trace, options.report);
}

}  // namespace

MoveLoopResult alphaExpansion(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                              const Cancel& cancel, MoveCut::ErrorFunction onError,
                              const MoveLoopScratch& scratch, MoveTrace* trace,
                              const MoveLoopOptions& options) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return expansionLoop(energies, y, maxSweeps, cancel, onError, scratch, trace, options);
}

MoveLoopResult alphaExpansion(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                              const Cancel& cancel, MoveCut::ErrorFunction onError,
                              const MoveLoopScratch& scratch, MoveTrace* trace,
                              const MoveLoopOptions& options) {
  detail::CompactEnergies energies(model);
  return expansionLoop(energies, y, maxSweeps, cancel, onError, scratch, trace, options);
}

}  // namespace orvel
