#pragma once
// The one sweep driver of the message-passing kernels: a kernel gives its
// message rule (messageRule.h) and its tables, and runSweeps gives it the
// initial messages, the sweeps under the stop rule (stopRule.h, sweep.h) on
// the caller's thread or a crew (crew.h), and the beliefs, dispatched over
// compiled state counts.
#include <cstdint>
#include <type_traits>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/runReport.h"
#include "core/threadUse.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/detail/crew.h"
#include "kernels/messages/detail/messagePassing.h"
#include "kernels/messages/detail/messageRule.h"
#include "kernels/messages/detail/stopRule.h"
#include "kernels/messages/detail/sweep.h"

namespace orvel::messages {

// The whole kernel for one rule: initial messages, then decode with every
// node's state count compiled in when all nodes have maxState states and
// maxState is one of the common counts; on a team of threads when that
// gains.
template <class Rule>
RunReport runSweeps(const PairwiseModel& g, const Rule& rule, const Tables& t, std::int32_t maxIter,
                      const Cancel& cancel, ThreadUse threads) noexcept {
  const Index S = g.maxState;
  bool equalStates = true;
  for (Index n = 0; n < g.nNodes && equalStates; ++n) equalStates = g.nStates[n] == g.maxState;
  const auto run = [&](auto K) {
    constexpr Index k = decltype(K)::value;
    RunReport report;
    if (decodeOnTeam<Rule, k>(g, rule, t, maxIter, cancel, threads, equalStates, report))
      return report;
    // Every message starts uniform over its receiver's states; with every
    // node at maxState states that is the whole table at 1 / maxState.
    const Index table = S * 2 * g.nEdges;
    spread(threads, equalStates ? table : g.nEdges, table, [&](Index from, Index to) {
      if (equalStates)
        std::fill(t.messages + from, t.messages + to, 1.0 / g.maxState);
      else
        initialMessages(g.edgeEnds, g.nStates, g.maxState, g.nEdges, t.messages, from, to);
    });
    const OneThread<Rule, k> one{g, rule, t, !edgesLocal(g.V, g.E, g.nNodes), threads};
    return decode(g, t, maxIter, cancel, one);
  };
  if (equalStates && S == 2) return run(std::integral_constant<Index, 2>{});
  if (equalStates && S == 3) return run(std::integral_constant<Index, 3>{});
  if (equalStates && S == 4) return run(std::integral_constant<Index, 4>{});
  if (equalStates && S == 5) return run(std::integral_constant<Index, 5>{});
  if (equalStates && S == 8) return run(std::integral_constant<Index, 8>{});
  if (equalStates && S == 16) return run(std::integral_constant<Index, 16>{});
  return run(std::integral_constant<Index, 0>{});
}

}  // namespace orvel::messages
