#include "kernels/mincut/alphaExpansion.h"

#include <algorithm>
#include <new>

#include "kernels/mincut/detail/moveEnergies.h"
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
  MoveLoopResult result{MoveLoopStatus::done, 0, 0, 0, 0};
  std::int32_t* swapPositions = scratch.labels;
  for (Index i = 0; i < n; ++i) swapPositions[i] = static_cast<std::int32_t>(i + 1);
  std::uint8_t* exhausted = scratch.exhausted;
  std::fill(exhausted, exhausted + K, std::uint8_t{0});
  MoveCut cut(m.nNodes, m.nEdges, onError);
  try {
    trace->moves.clear();
    trace->sweeps.clear();
    double energy = detail::startEnergy(energies, y);
    trace->sweeps.push_back(energy);
    for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
      for (std::int32_t s = 0; s < K; ++s) {
        if (exhausted[s]) continue;
        if (cancel()) {
          result.status = MoveLoopStatus::interrupted;
          return result;
        }
        energies.expandMove(s, y, swapPositions, scratch.moveNode, scratch.moveEdge);
        foldEdgeEnergies(scratch.moveNode, m.nNodes, scratch.moveEdge, m.edgeEnds, m.nEdges);
        MoveCutResult cutResult;
        if (!cut.solve(scratch.moveNode, scratch.moveEdge, m.edgeEnds, m.nNodes, m.nEdges,
                       scratch.choice, &cutResult)) {
          result = {MoveLoopStatus::notFinite, 0, sweep, s, s};
          return result;
        }
        bool changes = false;
        for (Index i = 0; i < n && !changes; ++i)
          changes = scratch.choice[i] == 1 && y[i] != s + 1;
        if (cutResult.delta < 0 && changes) {
          for (Index i = 0; i < n; ++i)
            if (scratch.choice[i] == 1) y[i] = s + 1;
          energy = energy + cutResult.delta;
          std::fill(exhausted, exhausted + K, std::uint8_t{0});
          exhausted[s] = cutResult.nDropped == 0;
        } else {
          exhausted[s] = 1;
        }
        trace->moves.push_back(energy);
      }
      trace->sweeps.push_back(energy);
      result.nSweeps = sweep + 1;
      if (std::all_of(exhausted, exhausted + K, [](std::uint8_t x) { return x != 0; })) break;
    }
  } catch (const std::bad_alloc&) {
    result.status = MoveLoopStatus::outOfMemory;
    return result;
  }
  result.energy = detail::labelingEnergy(energies, y);
  return result;
}

}  // namespace

MoveLoopResult alphaExpansion(const PotentialModel& model, std::int32_t* y, std::int32_t maxSweeps,
                              const Cancel& cancel, MoveCut::ErrorFunction onError,
                              const MoveLoopScratch& scratch, MoveTrace* trace) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return expansionLoop(energies, y, maxSweeps, cancel, onError, scratch, trace);
}

MoveLoopResult alphaExpansion(const CompactModel& model, std::int32_t* y, std::int32_t maxSweeps,
                              const Cancel& cancel, MoveCut::ErrorFunction onError,
                              const MoveLoopScratch& scratch, MoveTrace* trace) {
  detail::CompactEnergies energies(model);
  return expansionLoop(energies, y, maxSweeps, cancel, onError, scratch, trace);
}

}  // namespace orvel
