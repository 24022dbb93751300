#pragma once
// The sweeps under the stop rule: up to maxIter sweeps, the caller's Cancel
// polled before each, the change of each sweep decided against the tolerance
// (redone in the specified order when too close to call), then the beliefs.
// Who runs each step (the caller's thread or a crew) is the Threads argument.
#include <algorithm>
#include <cstdint>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/runReport.h"
#include "kernels/messages/detail/messagePassing.h"
#include "kernels/messages/detail/sweep.h"
#include "kernels/messages/detail/sweepChange.h"

namespace orvel::messages {

// What decode asks of the threads that run it: a sweep of the whole table
// (its change added to `lanes`), the beliefs, and the initial messages
// (OneThread and Crew in crew.h).
// Up to maxIter sweeps under the stop rule, polling cancel before each, then
// the beliefs. Threads: OneThread or Crew; either runs every step with the
// same bits.
template <class Threads>
RunReport decode(const PairwiseModel& g, const Tables& t, std::int32_t maxIter, const Cancel& cancel,
                   const Threads& threads) noexcept {
  const Index S = g.maxState, count = S * 2 * g.nEdges;
  RunReport report;
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    if (cancel()) {
      report.cancelled = true;
      break;
    }
    double lanes[laneCount] = {};
    const bool first = iter == 0;
    // oldMessages is free scratch until a decision needs the specified order.
    threads.sweep(first ? Change::againstZero : Change::againstReplaced, t.messages,
                  t.oldMessages, lanes);
    report.iterations = iter + 1;
    if (first) {
      // Against zeros, the entries that no sweep stores count too: the
      // message along a self-loop into its second end, which it reads.
      for (Index e = 0; e < g.nEdges; ++e) {
        if (g.edgeEnds[e] != g.edgeEnds[e + g.nEdges]) continue;
        for (Index s = 0; s < g.nStates[g.edgeEnds[e] - 1]; ++s)
          lanes[s % laneCount] += change(t.messages[S * e + s], 0);
      }
    }
    double total = 0;
    for (const double lane : lanes) total += lane;
    const Verdict v = decide(total, count);
    bool below = v == Verdict::below;
    if (v == Verdict::undecided) {
      // Too close to call: the change is redone in the specified order,
      // against the table after the sweep before. That table was
      // overwritten, so it is made again, by the same sweeps from the same
      // start, in oldMessages (zeros before the first sweep). Rare: the sum
      // must lie within a few rounding errors of the tolerance.
      if (first) {
        std::fill(t.oldMessages, t.oldMessages + count, 0.0);
      } else {
        initialMessages(g.edgeEnds, g.nStates, g.maxState, g.nEdges, t.oldMessages, 0, g.nEdges);
        for (std::int32_t k = 0; k < iter; ++k)
          threads.sweep(Change::none, t.oldMessages, nullptr, nullptr);
      }
      below = messageChange(g.maxState, g.nEdges, t.messages, t.oldMessages) <
              convergenceTolerance;
    }
    if (below) {
      report.converged = true;
      break;
    }
  }
  threads.beliefs();
  return report;
}

}  // namespace orvel::messages
