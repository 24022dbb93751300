#pragma once
// The order in which a team of threads runs a sweep with the bits of the
// sequential one.
//
// In the sequential sweep, node b's turn reads what a lower neighbour a wrote
// in the same sweep, and a's turn in the next sweep reads what b wrote: for
// every edge a < b, a's turn comes before b's, and nothing else is ordered
// (a turn reads only the messages into its node and writes only messages out
// of it). So the nodes fall into levels, level(n) = 1 + the highest level of
// n's lower neighbours (0 without any), and no two nodes of one level share an
// edge: their turns may run in any order or at once, with exactly the
// operations and values of the sequential sweep. The same holds for runs of
// consecutive nodes taken in ascending order, each run one unit. A sweep runs
// level after level (a stage each), each level split among the members; a
// member's part of a level waits only until the parts of other members that
// hold lower neighbours of its nodes are done (Schedule::waitFor), not for
// the whole level. Consecutive levels too small to share are one stage of
// member 0 alone, in ascending level (a valid order too: each node still
// comes after its lower neighbours). Sweeps follow each other after a
// barrier, where the stop rule is decided, so the next sweep reads every
// message of the last.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "kernels/graph/detail/incidence.h"

namespace orvel::graph {

// Cost model, in units of about one multiplication of a max-product sweep: a
// node of degree d and S states costs d * (d + S * S) (its products and its
// messages); handing a part of a level to another member (its waits, the
// messages it reads from other members' caches) costs barrierCost, set from
// the smallest model of bench_messages' thread table that still gains on a
// team (bench/README.md).
constexpr double barrierCost = 6000;

struct Schedule {
  int members = 1;
  // The nodes with edges, by level, in ascending order within a level.
  std::vector<std::int32_t> order;
  // Stage s gives member m the nodes order[bounds[j] .. bounds[j + 1]) with
  // j = s * (members + 1) + m; a stage run by member 0 alone gives the others
  // empty ranges.
  std::vector<Index> bounds;
  // Part s * members + m is stage s's range for member m. The parts it waits
  // for: waitFor[waitFrom[q] .. waitFrom[q + 1]), every part of another
  // member's range that holds a lower neighbour of one of its nodes.
  std::vector<std::int32_t> waitFrom, waitFor;
  Index stages() const noexcept {
    return static_cast<Index>(bounds.size()) / (members + 1);
  }
};

// The parts each part waits for (Schedule::waitFor), from order and bounds.
inline void planWaits(const std::int32_t* edgeEnds, const std::int32_t* V,
                      const std::int32_t* E, std::int32_t nNodes, std::int32_t nEdges,
                      Schedule& plan) {
  const Index members = plan.members, nParts = plan.stages() * members;
  std::vector<std::int32_t> partOf(static_cast<std::size_t>(nNodes), -1),
      seen(static_cast<std::size_t>(nParts), -1);
  const auto range = [&](Index q) {
    const Index j = q / members * (members + 1) + q % members;
    return std::pair{plan.bounds[j], plan.bounds[j + 1]};
  };
  for (Index q = 0; q < nParts; ++q) {
    const auto [from, to] = range(q);
    for (Index i = from; i < to; ++i) partOf[plan.order[i]] = static_cast<std::int32_t>(q);
  }
  plan.waitFrom.assign(1, 0);
  plan.waitFor.clear();
  for (Index q = 0; q < nParts; ++q) {
    const auto [from, to] = range(q);
    for (Index i = from; i < to; ++i) {
      const Index n = plan.order[i];
      for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
        const Index other = otherEnd(edgeEnds, nEdges, n, E[k] - 1);
        if (other >= n) continue;
        const std::int32_t p = partOf[other];
        if (p % members == q % members || seen[p] == q) continue;
        seen[p] = static_cast<std::int32_t>(q);
        plan.waitFor.push_back(p);
      }
    }
    plan.waitFrom.push_back(static_cast<std::int32_t>(plan.waitFor.size()));
  }
}

// The schedule for a team of `members`, and the speed-up the cost model gives
// it over one thread (1 when there is nothing to share). barrier: the cost of
// a barrier (barrierCost; 0 shares every level). local: whether consecutive
// nodes share nearby edges. May throw std::bad_alloc.
inline double planSweeps(const std::int32_t* edgeEnds, const std::int32_t* nStates,
                         const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                         std::int32_t nEdges, int members, double barrier, bool local,
                         Schedule& plan) {
  plan.members = members;
  const auto cost = [&](Index n) {
    const double d = V[n + 1] - V[n], s = nStates[n];
    return d * (d + s * s);
  };
  // The runs. A chain is a longest stretch of consecutive nodes each joined by
  // an edge to the one before (a column of a grid numbered column by column);
  // on graphs with such locality each chain is cut into `members` runs of
  // about equal length, so that the runs of a level are about one a member,
  // each read in order (a band of rows of the grid per member). Elsewhere
  // every node is a run.
  const auto otherEndAt = [&](Index k, Index n) {
    return otherEnd(edgeEnds, nEdges, n, E[k] - 1);
  };
  // A graph of chains (a grid) has about one level per chain, and a level
  // costs about what a chain costs: where sharing that cannot pay for its
  // barriers, the rest of the plan is not worth making.
  if (local && members > 1) {
    double work = 0;
    Index chains = 1;
    for (Index n = 0; n < nNodes; ++n) {
      work += cost(n);
      bool joined = false;
      for (Index k = V[n] - 1; k < V[n + 1] - 1 && !joined && n > 0; ++k)
        joined = otherEndAt(k, n) == n - 1;
      chains += n > 0 && !joined;
    }
    const double perLevel = work / static_cast<double>(chains + members - 1);
    if (perLevel * (1 - 1.0 / members) <= 2 * barrier) return 1;
  }
  std::vector<std::int32_t> runOf(static_cast<std::size_t>(nNodes), 0);
  std::int32_t nRuns = 0;
  for (Index start = 0; start < nNodes;) {
    Index end = start + 1;
    for (bool joined = local; joined && end < nNodes; end += joined) {
      joined = false;
      for (Index k = V[end] - 1; k < V[end + 1] - 1 && !joined; ++k)
        joined = otherEndAt(k, end) == end - 1;
    }
    const Index span = (end - start + members - 1) / members;
    for (Index n = start; n < end; ++n) runOf[n] = nRuns + static_cast<std::int32_t>((n - start) / span);
    nRuns += static_cast<std::int32_t>((end - start - 1) / span + 1);
    start = end;
  }
  // level(run) = 1 + the highest level of the runs before it that hold a lower
  // neighbour of one of its nodes (0 without any). Within a run the turns go
  // in ascending order.
  std::vector<std::int32_t> level(static_cast<std::size_t>(nRuns), 0);
  std::int32_t nLevels = 0;
  Index withEdges = 0;
  for (Index n = 0; n < nNodes; ++n) {
    const Index begin = V[n] - 1, end = V[n + 1] - 1;
    const std::int32_t run = runOf[n];
    if (begin == end) continue;
    ++withEdges;
    std::int32_t l = level[run];
    for (Index k = begin; k < end; ++k) {
      const std::int32_t other = runOf[otherEndAt(k, n)];
      if (other < run) l = std::max(l, level[other] + 1);
    }
    level[run] = l;
    nLevels = std::max(nLevels, l + 1);
  }
  // Nodes sorted by their run's level (counting sort; ascending numbers, so
  // whole runs in order, within a level).
  std::vector<Index> levelFrom(static_cast<std::size_t>(nLevels) + 1, 0);
  for (Index n = 0; n < nNodes; ++n)
    if (V[n + 1] > V[n]) ++levelFrom[level[runOf[n]] + 1];
  for (std::int32_t l = 0; l < nLevels; ++l) levelFrom[l + 1] += levelFrom[l];
  plan.order.assign(static_cast<std::size_t>(withEdges), 0);
  {
    std::vector<Index> next(levelFrom.begin(), levelFrom.end() - 1);
    for (Index n = 0; n < nNodes; ++n)
      if (V[n + 1] > V[n]) plan.order[next[level[runOf[n]]]++] = static_cast<std::int32_t>(n);
  }
  // Stages: a level whose sharing saves more than two barriers is split by
  // cost, between runs, into `members` parts; runs of other levels go to
  // member 0.
  plan.bounds.clear();
  double total = 0, planned = 0, solo = 0;
  bool soloOpen = false;
  std::vector<double> partial;
  for (std::int32_t l = 0; l < nLevels; ++l) {
    const Index from = levelFrom[l], to = levelFrom[l + 1];
    partial.assign(static_cast<std::size_t>(to - from) + 1, 0);
    for (Index i = from; i < to; ++i) partial[i - from + 1] = partial[i - from] + cost(plan.order[i]);
    const double work = partial.back();
    total += work;
    if (members > 1 && work * (1 - 1.0 / members) > 2 * barrier) {
      if (soloOpen) planned += solo + barrier;
      soloOpen = false;
      double largest = 0;
      Index cut = from;
      for (int m = 0; m < members; ++m) {
        plan.bounds.push_back(cut);
        // Whole runs, as long as one more brings the cost nearer the goal.
        const double goal = work * (m + 1) / members;
        Index next = cut;
        while (next < to) {
          Index runEnd = next + 1;
          while (runEnd < to && runOf[plan.order[runEnd]] == runOf[plan.order[next]]) ++runEnd;
          if (m + 1 < members && partial[runEnd - from] - goal > goal - partial[next - from])
            break;
          next = runEnd;
        }
        largest = std::max(largest, partial[next - from] - partial[cut - from]);
        cut = next;
      }
      plan.bounds.push_back(to);
      planned += largest + barrier;
    } else if (soloOpen) {
      // Extends the open stage: member 0's end and every later bound.
      for (int m = 1; m <= members; ++m) plan.bounds[plan.bounds.size() - m] = to;
      solo += work;
    } else {
      plan.bounds.push_back(from);
      for (int m = 0; m < members; ++m) plan.bounds.push_back(to);
      soloOpen = true;
      solo = work;
    }
  }
  if (soloOpen) planned += solo + barrier;
  planWaits(edgeEnds, V, E, nNodes, nEdges, plan);
  return planned > 0 ? total / planned : 1;
}

}  // namespace orvel::graph
