#include "kernels/mincut/expandShrinkLoop.h"

#include <algorithm>
#include <new>

#include "kernels/mincut/detail/moveEnergies.h"
#include "kernels/moves/foldEdgeEnergies.h"

namespace orvel {
namespace {

template <class Energies>
MoveLoopResult shrinkLoop(Energies& energies, std::int32_t* y, std::int32_t maxSweeps,
                          const Cancel& cancel, MoveCut::ErrorFunction onError,
                          const MoveLoopScratch& scratch, MoveTrace* trace) {
  const auto& m = energies.model();
  const Index n = m.nNodes;
  const std::int32_t K = m.maxState;
  const Index nPairs = Index{K} * K;
  MoveLoopResult result{MoveLoopStatus::done, 0, 0, 0, 0};
  std::int32_t* candidate = scratch.labels;
  std::uint8_t* choice = scratch.choice;
  // exhausted[a + K*b]: the move of (a, b) failed on the current labelling.
  std::uint8_t* exhausted = scratch.exhausted;
  std::fill(exhausted, exhausted + nPairs, std::uint8_t{0});
  MoveCut cut(m.nNodes, m.nEdges, onError);
  try {
    trace->moves.clear();
    trace->sweeps.clear();
    double energy = detail::startEnergy(energies, y);
    trace->sweeps.push_back(energy);
    for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
      for (std::int32_t a = 0; a < K; ++a) {
        for (std::int32_t k = 0; k < K; ++k) {
          // b = a first, then the other states in order.
          const std::int32_t b = k == 0 ? a : (k <= a ? k - 1 : k);
          if (exhausted[a + Index{K} * b]) continue;
          if (cancel()) {
            result.status = MoveLoopStatus::interrupted;
            return result;
          }
          energies.shrinkMove(a, b, y, scratch.moveNode, scratch.moveEdge);
          foldEdgeEnergies(scratch.moveNode, m.nNodes, scratch.moveEdge, m.edgeEnds, m.nEdges);
          MoveCutResult cutResult;
          if (!cut.solve(scratch.moveNode, scratch.moveEdge, m.edgeEnds, m.nNodes, m.nEdges,
                         choice, &cutResult)) {
            result = {MoveLoopStatus::notFinite, 0, sweep, a, b};
            return result;
          }
          // The candidate, and which nodes it moves (choice is reused for that).
          bool changes = false;
          for (Index i = 0; i < n; ++i) {
            candidate[i] = choice[i] == 1 ? a + 1 : energies.shrinkChoice(i, a, b, y[i]) + 1;
            choice[i] = candidate[i] != y[i];
            changes = changes || choice[i];
          }
          const double delta = changes ? detail::energyChange(energies, y, candidate, choice) : 0;
          if (delta < 0) {
            std::copy(candidate, candidate + n, y);
            energy = energy + delta;
            std::fill(exhausted, exhausted + nPairs, std::uint8_t{0});
          } else {
            exhausted[a + Index{K} * b] = 1;
          }
          trace->moves.push_back(energy);
        }
      }
      trace->sweeps.push_back(energy);
      result.nSweeps = sweep + 1;
      if (std::all_of(exhausted, exhausted + nPairs, [](std::uint8_t x) { return x != 0; })) break;
    }
  } catch (const std::bad_alloc&) {
    result.status = MoveLoopStatus::outOfMemory;
    return result;
  }
  result.energy = detail::labelingEnergy(energies, y);
  return result;
}

}  // namespace

MoveLoopResult expandShrinkLoop(const PotentialModel& model, std::int32_t* y,
                                std::int32_t maxSweeps, const Cancel& cancel,
                                MoveCut::ErrorFunction onError, const MoveLoopScratch& scratch,
                                MoveTrace* trace) {
  detail::PotentialEnergies energies(model, scratch.nodeEnergy, scratch.edgeTable,
                                     scratch.tableEnergy);
  return shrinkLoop(energies, y, maxSweeps, cancel, onError, scratch, trace);
}

MoveLoopResult expandShrinkLoop(const CompactModel& model, std::int32_t* y,
                                std::int32_t maxSweeps, const Cancel& cancel,
                                MoveCut::ErrorFunction onError, const MoveLoopScratch& scratch,
                                MoveTrace* trace) {
  detail::CompactEnergies energies(model);
  return shrinkLoop(energies, y, maxSweeps, cancel, onError, scratch, trace);
}

}  // namespace orvel
