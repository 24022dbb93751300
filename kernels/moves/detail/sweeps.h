#pragma once
// The sweeps of a move loop, written once for both loops: the trace, the
// Cancel polled before each move, the moves skipped while they cannot
// succeed, and the end after a sweep in which every move is skipped or fails.
#include <algorithm>
#include <cstdint>
#include <new>

#include "core/cancel.h"
#include "kernels/moves/detail/moveEnergies.h"
#include "kernels/moves/moveModels.h"

namespace orvel::detail {

// What one move did.
enum class MoveOutcome { made, failed, notFinite };

// Runs up to maxSweeps sweeps of nMoves moves each. move(k, energy) tries the
// k-th move of a sweep, which uses exhausted[slot(k)]: it adds a made move's
// energy change to energy, and marks in exhausted the moves that cannot
// succeed on the labelling it leaves. exhausted holds nMoves entries.
// states(k) gives the (0-based) states a move reports when it ends the loop
// with notFinite. report hears of the start and of each sweep's end.
template <class Energies, class Slot, class States, class Move>
RunReport runSweeps(Energies& energies, const std::int32_t* y, std::int32_t maxSweeps,
                    const Cancel& cancel, std::uint8_t* exhausted, Index nMoves, Slot slot,
                    States states, Move move, MoveTrace* trace, const SweepProgress& report) {
  RunReport result;
  std::fill(exhausted, exhausted + nMoves, std::uint8_t{0});
  const auto outOfMemory = [&result] {
    result.outOfMemory = true;
    return result;
  };
  try {
    trace->moves.clear();
    trace->sweeps.clear();
    double energy = startEnergy(energies, y);
    if (!trace->sweeps.push(energy)) return outOfMemory();
    report(0, energy);
    for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
      for (Index k = 0; k < nMoves; ++k) {
        if (exhausted[slot(k)]) continue;
        if (cancel()) {
          result.cancelled = true;
          return result;
        }
        if (move(k, energy) == MoveOutcome::notFinite) {
          const auto [s1, s2] = states(k);
          result.notFinite = true;
          result.s1 = s1;
          result.s2 = s2;
          return result;
        }
        if (!trace->moves.push(energy)) return outOfMemory();
      }
      if (!trace->sweeps.push(energy)) return outOfMemory();
      result.iterations = sweep + 1;
      report(sweep + 1, energy);
      if (std::all_of(exhausted, exhausted + nMoves, [](std::uint8_t x) { return x != 0; })) {
        result.converged = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
  result.energy = labelingEnergy(energies, y);
  return result;
}

}  // namespace orvel::detail
