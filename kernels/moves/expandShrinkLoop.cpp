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

// The part of an expansion-shrink move that depends on b: the nodes in a
// (their choice 2), the edges touching them (their energies), and the ends
// of those edges (their folded weights). Found once per state a and
// labelling; empty (never ready) where the memory for it is lacking.
struct ChangedPart {
  // Each node's edges in edge order, 2e for a first end, 2e + 1 for a second
  // (a self-loop both, in that order).
  std::vector<std::int32_t> start, incident;
  std::vector<std::int32_t> inA, nodes, edges;
  std::vector<std::uint8_t> seen;
  std::int32_t foundFor = -1;

  template <class Model>
  void prepare(const Model& model) {
    try {
      const auto count = static_cast<std::size_t>(model.nNodes);
      const Index nEdges = model.nEdges;
      start.assign(count + 1, 0);
      for (Index e = 0; e < 2 * nEdges; ++e) ++start[static_cast<std::size_t>(model.edgeEnds[e])];
      for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
      incident.resize(static_cast<std::size_t>(start.back()));
      std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
      for (Index e = 0; e < nEdges; ++e)
        for (Index end = 0; end < 2; ++end)
          incident[static_cast<std::size_t>(
              fill[static_cast<std::size_t>(model.edgeEnds[e + end * nEdges] - 1)]++)] =
              static_cast<std::int32_t>(2 * e + end);
      seen.assign(std::max(count, static_cast<std::size_t>(nEdges)), 0);
      inA.reserve(count);
      nodes.reserve(count);
      edges.reserve(static_cast<std::size_t>(nEdges));
    } catch (const std::bad_alloc&) {
      start.clear();
    }
  }
  bool ready() const noexcept { return !start.empty(); }
  void forget() noexcept { foundFor = -1; }
  Index nNodes() const noexcept { return static_cast<Index>(nodes.size()); }
  Index nEdges() const noexcept { return static_cast<Index>(edges.size()); }

  // The lists for state a on labelling y (kept until forget()).
  template <class Model>
  void find(const Model& model, const std::int32_t* y, std::int32_t a) {
    if (foundFor == a) return;
    inA.clear(), nodes.clear(), edges.clear();
    for (Index n = 0; n < model.nNodes; ++n)
      if (y[n] == a + 1) inA.push_back(static_cast<std::int32_t>(n));
    for (const std::int32_t n : inA)
      for (std::int32_t j = start[n]; j < start[n + 1]; ++j) {
        const std::int32_t e = incident[static_cast<std::size_t>(j)] / 2;
        if (!seen[static_cast<std::size_t>(e)])
          seen[static_cast<std::size_t>(e)] = 1, edges.push_back(e);
      }
    for (const std::int32_t e : edges) seen[static_cast<std::size_t>(e)] = 0;
    std::sort(edges.begin(), edges.end());
    const Index nEdgesAll = model.nEdges;
    const auto addNode = [&](std::int32_t n) {
      if (!seen[static_cast<std::size_t>(n)])
        seen[static_cast<std::size_t>(n)] = 1, nodes.push_back(n);
    };
    for (const std::int32_t n : inA) addNode(n);
    for (const std::int32_t e : edges) {
      addNode(model.edgeEnds[e] - 1);
      addNode(model.edgeEnds[e + nEdgesAll] - 1);
    }
    for (const std::int32_t n : nodes) seen[static_cast<std::size_t>(n)] = 0;
    std::sort(nodes.begin(), nodes.end());
    foundFor = a;
  }

  // The move of (a, b) from the tables of a move (a, b'): the listed edges'
  // energies made afresh, then the listed nodes' column 2, each from its
  // node energy and all its edges in edge order, as foldEdgeEnergies sums it.
  template <class Energies>
  bool rewrite(Energies& energies, std::int32_t a, std::int32_t b, const std::int32_t* y,
               double* moveNode, double* moveEdge) noexcept {
    const auto& model = energies.model();
    for (const std::int32_t e : edges) energies.shrinkEdgeOf(e, a, b, y, moveEdge + 4 * Index{e});
    double* second = moveNode + Index{model.nNodes};
    for (const std::int32_t n : nodes) {
      double sum = energies.node(n, energies.shrinkChoice(n, a, b, y[n]));
      for (std::int32_t j = start[n]; j < start[n + 1]; ++j) {
        const std::int32_t at = incident[static_cast<std::size_t>(j)];
        const double* four = moveEdge + 4 * Index{at / 2};
        sum += at % 2 == 0 ? four[1] - four[0] : four[3] - four[1];
      }
      second[n] = sum;
    }
    return true;
  }
};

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
  const bool keepsFlow = options.shrinkKeepsFlow && cut->keepFlow();
  // Move k of a sweep: a = k / maxState, then b = a first and the other states in order.
  const auto states = [maxState](Index k) {
    const auto a = static_cast<std::int32_t>(k / maxState),
               j = static_cast<std::int32_t>(k % maxState);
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
  // Moves (a, b) and (a, b') on one labelling differ only at the nodes in a
  // and their edges: after the first of a state's moves, each next one
  // rewrites only those entries of the tables and resumes the cut there.
  ChangedPart changed;
  if (keepsFlow) changed.prepare(model);
  std::int32_t tablesFor = -1;  // the a of the tables, while y is theirs
  const auto move = [&](Index k, double& energy) {
    const auto [a, b] = states(k);
    // The same cut as the move of (a, a), which failed on this labelling.
    if (b != a && exhausted[a + Index{maxState} * a] && noneHeld(a)) {
      exhausted[a + Index{maxState} * b] = 1;
      return detail::MoveOutcome::failed;
    }
    bool solved;
    if (tablesFor == a && changed.ready() && cut->resolvable()) {
      changed.find(model, y, a);
      solved = changed.rewrite(energies, a, b, y, scratch.moveNode, scratch.moveEdge) &&
               cut->resolve(scratch.moveNode, scratch.moveEdge, model.edgeEnds, model.nNodes,
                            model.nEdges, changed.nodes.data(), changed.nNodes(),
                            changed.edges.data(), changed.nEdges(), choice);
    } else {
      energies.shrinkMove(a, b, y, scratch.moveNode, scratch.moveEdge);
      foldEdgeEnergies(scratch.moveNode, model.nNodes, scratch.moveEdge, model.edgeEnds,
                       model.nEdges);
      MoveCutResult cutResult;
      solved = cut->solve(scratch.moveNode, scratch.moveEdge, model.edgeEnds, model.nNodes,
                          model.nEdges, choice, &cutResult);
    }
    if (!solved) return detail::MoveOutcome::notFinite;
    tablesFor = a;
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
    tablesFor = -1;
    changed.forget();
    energy = energy + delta;
    std::fill(exhausted, exhausted + Index{maxState} * maxState, std::uint8_t{0});
    return detail::MoveOutcome::made;
  };
  return detail::runSweeps(energies, y, maxSweeps, cancel, exhausted, Index{maxState} * maxState,
                           slot, states, move, trace, options.report);
}

}  // namespace

RunReport expandShrinkLoop(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                           const Cancel& cancel, const MoveCuts& cuts,
                           const MoveLoopScratch& scratch, MoveTrace* trace,
                           const MoveLoopOptions& options) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return shrinkLoop(energies, y, maxSweeps, cancel, cuts, scratch, trace, options);
}

RunReport expandShrinkLoop(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                           const Cancel& cancel, const MoveCuts& cuts,
                           const MoveLoopScratch& scratch, MoveTrace* trace,
                           const MoveLoopOptions& options) {
  detail::CompactEnergies energies(model);
  return shrinkLoop(energies, y, maxSweeps, cancel, cuts, scratch, trace, options);
}

}  // namespace orvel
