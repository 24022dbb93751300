#pragma once
// The iteration driver of both energy-domain decoders (kernels/energy/minSum.h
// documents the arithmetic). The tree-reweighted decoder scales each node's
// sum by gamma(n) = 1 / max(nLower(n), nHigher(n), 1), nLower and nHigher its
// edges to lower- and higher-numbered nodes, and takes its bound in the
// backward pass; the loopy decoder is the same passes with gamma = 1.
//
// The bound. The monotone chains in node order cover node n max(nLower,
// nHigher) times, each chain with gamma(n) times its reparametrised node
// energy. At the end of a backward pass every node's hat is still the one it
// sent with, so along each chain the min-marginal from one node to the next is
// the constant c of the message between them; a chain's least energy is the
// sum of its messages' c plus gamma times the least hat of its lowest node,
// and node n is the lowest node of max(nLower, nHigher, 1) - nLower chains.
// The bound is the sum over the pass, in pass order, of each node's share: its
// own term, then the c of each message it sends, in incidence order (the
// share summed from 0 on its own, then added to the pass's sum).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/threads.h"
#include "kernels/energy/detail/edgeMessage.h"
#include "kernels/energy/minSum.h"
#include "kernels/graph/detail/incidence.h"
#include "kernels/graph/detail/sweepSchedule.h"

namespace orvel::energy {

struct PassTotals {
  double bound = 0;   // tree-reweighted backward pass only
  double change = 0;  // largest |new - old| of a message entry (loopy)
  double size = 0;    // largest message entry (loopy)
};

// Node n's turn of a pass; labels != nullptr labels n. Returns the node's
// share of the bound (its own term, then the c of each message it sends, in
// incidence order) and its messages' largest change and entry.
// The largest of v[0 .. n), n >= 1, in four lanes (v never NaN or -0 here:
// one value in any order).
[[gnu::always_inline]] inline double largestOf(const double* v, Index n) noexcept {
  double lane[4] = {v[0], v[0], v[0], v[0]};
  Index x = 1;
  for (; x + 4 <= n; x += 4)
    for (Index j = 0; j < 4; ++j) lane[j] = v[x + j] > lane[j] ? v[x + j] : lane[j];
  for (; x < n; ++x) lane[0] = v[x] > lane[0] ? v[x] : lane[0];
  const double a = lane[1] > lane[0] ? lane[1] : lane[0];
  const double b = lane[3] > lane[2] ? lane[3] : lane[2];
  return b > a ? b : a;
}

// A loopy message stored, (raw(y) - c) + 0.0, with its largest change and
// entry taken into totals; raw is overwritten with the changes.
[[gnu::always_inline]] inline void storeTracked(double* raw, double c, Index sr, double* out,
                                                PassTotals& totals) noexcept {
  for (Index y = 0; y < sr; ++y) {
    const double v = (raw[y] - c) + 0.0;
    raw[y] = std::fabs(v - out[y]);
    out[y] = v;
  }
  const double change = largestOf(raw, sr), size = largestOf(out, sr);
  totals.change = change > totals.change ? change : totals.change;
  totals.size = size > totals.size ? size : totals.size;
}

// K > 0: every node has K = maxState states, known when compiled.
template <bool reweighted, bool forward, Index K>
[[gnu::always_inline]] inline PassTotals turnBody(const CompactModel& m, const TableShape* shapes,
                                                  double* messages, double* work,
                                                  std::int32_t* labels, Index n) noexcept {
  const Index nNodes = m.nNodes, S = K > 0 ? K : m.maxState, nEdges = m.nEdges;
  double* hat = work;
  double* h = work + S;
  double* raw = work + 2 * S;
  double* score = work + 3 * S;
  double* weighted = work + 4 * S;
  double* transform = work + 5 * S;
  PassTotals totals;
  {
    const Index sn = K > 0 ? K : m.nStates[n];
    const double* theta = m.nodeEnergy + n;
    const Index begin = m.V[n] - 1, end = m.V[n + 1] - 1;
    for (Index x = 0; x < sn; ++x) hat[x] = theta[nNodes * x];
    Index nSend = 0;
    for (Index k = begin; k < end; ++k) {
      const Index e = m.E[k] - 1;
      const Index other = graph::otherEnd(m.edgeEnds, nEdges, n, e);
      const double* in = messages + S * graph::columnInto(m.edgeEnds, nEdges, n, e);
      for (Index x = 0; x < sn; ++x) hat[x] += in[x];
      nSend += forward ? other > n : other < n;
    }
    if (labels != nullptr) {
      for (Index x = 0; x < sn; ++x) score[x] = theta[nNodes * x];
      for (Index k = begin; k < end; ++k) {
        const Index e = m.E[k] - 1;
        const bool first = m.edgeEnds[e] - 1 == n;
        const Index other = graph::otherEnd(m.edgeEnds, nEdges, n, e);
        if (forward ? other < n : other > n) {
          const double w = m.edgeWeight[e];
          const double* table = m.edgeTables + S * S * (m.edgeTable[e] - 1);
          const Index yo = labels[other] - 1;
          // The neighbour's state fixes one axis of the table.
          const Index base = first ? S * yo : yo, step = first ? 1 : S;
          for (Index x = 0; x < sn; ++x) score[x] += w * table[base + step * x];
        } else {
          const double* in = messages + S * graph::columnInto(m.edgeEnds, nEdges, n, e);
          for (Index x = 0; x < sn; ++x) score[x] += in[x];
        }
      }
      labels[n] = static_cast<std::int32_t>(firstLeast(score, sn) + 1);
    }
    const Index degree = end - begin;
    const Index nOther = degree - nSend;
    const Index nChains = nSend > nOther ? nSend : (nOther > 0 ? nOther : 1);
    const double gamma = reweighted ? 1.0 / static_cast<double>(nChains) : 1.0;
    if (reweighted && !forward) {
      totals.bound += (gamma * leastOf(hat, sn)) * static_cast<double>(nChains - nSend);
    }
    if (nSend == 0) return totals;
    for (Index k = begin; k < end; ++k) {
      const Index e = m.E[k] - 1;
      const bool first = m.edgeEnds[e] - 1 == n;
      const Index other = graph::otherEnd(m.edgeEnds, nEdges, n, e);
      if (forward ? other < n : other > n) continue;
      const double* in = messages + S * graph::columnInto(m.edgeEnds, nEdges, n, e);
      double* out = messages + S * graph::columnOutOf(m.edgeEnds, nEdges, n, e);
      for (Index x = 0; x < sn; ++x) h[x] = gamma * hat[x] - in[x];
      const Index sr = K > 0 ? K : m.nStates[other];
      const double w = m.edgeWeight[e];
      const Index tableNumber = m.edgeTable[e] - 1;
      const double* table = m.edgeTables + S * S * tableNumber;
      const TableShape& shape = shapes[tableNumber];
      if (transformReach(shape, S) && shape.profile == TableShape::distance)
        distanceMessage(h, table, shape, sn, sr, w, raw, transform);
      else if (transformReach(shape, S))
        squaredMessage(h, table, shape, sn, sr, w, raw, transform);
      else if (shape.banded && 2 * shape.reach - 1 < S)
        bandedMessage(h, table, shape, sn, sr, w, raw, weighted);
      else
        generalMessage(h, table, S, sn, sr, w, first, raw);
      const double c = leastOf(raw, sr);
      if (reweighted) {
        for (Index y = 0; y < sr; ++y) out[y] = (raw[y] - c) + 0.0;
        if (!forward) totals.bound += c;
      } else {
        storeTracked(raw, c, sr, out, totals);
      }
    }
  }
  return totals;
}

// The turn compiled for the baseline instruction set and, on x86-64, for
// AVX2 vectors, each for any state counts and for a few common counts that
// every node has. Every operation of the turn is an IEEE addition,
// subtraction, multiplication, division, comparison or conversion (no fused
// multiply-add: contraction is off everywhere), which gives the same double
// at any vector width and however the loops are unrolled, so every version
// gives the same bits; chooseTurns picks one once per call.
template <bool reweighted, bool forward, Index K>
PassTotals baselineTurn(const CompactModel& m, const TableShape* shapes, double* messages,
                        double* work, std::int32_t* labels, Index n) noexcept {
  return turnBody<reweighted, forward, K>(m, shapes, messages, work, labels, n);
}
#if defined(__x86_64__) && defined(__GNUC__)
template <bool reweighted, bool forward, Index K>
__attribute__((target("avx2"))) PassTotals wideTurn(const CompactModel& m,
                                                    const TableShape* shapes, double* messages,
                                                    double* work, std::int32_t* labels,
                                                    Index n) noexcept {
  return turnBody<reweighted, forward, K>(m, shapes, messages, work, labels, n);
}
inline bool wideTurns() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
inline bool wideTurns() noexcept { return false; }
#endif

// Which version of the turn a call runs: wide vectors or not, and the state
// count compiled in (0: any).
struct TurnChoice {
  bool wide = false;
  Index compiledStates = 0;
};
inline TurnChoice chooseTurns(const CompactModel& m) noexcept {
  bool equal = true;
  for (Index n = 0; n < m.nNodes && equal; ++n) equal = m.nStates[n] == m.maxState;
  const Index S = m.maxState;
  const bool compiled = S == 2 || S == 3 || S == 4 || S == 5 || S == 8;
  return {wideTurns(), equal && compiled ? S : 0};
}

template <bool reweighted, bool forward, Index K>
PassTotals turnOf(bool wide, const CompactModel& m, const TableShape* shapes, double* messages,
                  double* work, std::int32_t* labels, Index n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) return wideTurn<reweighted, forward, K>(m, shapes, messages, work, labels, n);
#else
  (void)wide;
#endif
  return baselineTurn<reweighted, forward, K>(m, shapes, messages, work, labels, n);
}
template <bool reweighted, bool forward>
PassTotals minSumTurn(TurnChoice c, const CompactModel& m, const TableShape* shapes,
                      double* messages, double* work, std::int32_t* labels, Index n) noexcept {
  switch (c.compiledStates) {
    case 2: return turnOf<reweighted, forward, 2>(c.wide, m, shapes, messages, work, labels, n);
    case 3: return turnOf<reweighted, forward, 3>(c.wide, m, shapes, messages, work, labels, n);
    case 4: return turnOf<reweighted, forward, 4>(c.wide, m, shapes, messages, work, labels, n);
    case 5: return turnOf<reweighted, forward, 5>(c.wide, m, shapes, messages, work, labels, n);
    case 8: return turnOf<reweighted, forward, 8>(c.wide, m, shapes, messages, work, labels, n);
    default: return turnOf<reweighted, forward, 0>(c.wide, m, shapes, messages, work, labels, n);
  }
}

// Many small tables, each edge naming its own: a turn's tables lie anywhere
// in a table array larger than the caches, where the hardware cannot guess
// the next one (bench_energy's many-tables model is several times slower than
// a table per edge in edge order). The pass then asks for the tables and
// shapes of the turn `tablesAhead` turns on, a hint that changes no value and
// takes back part of that (bench/README.md).
constexpr Index tablesAhead = 4;
inline bool prefetchTables(const CompactModel& m) noexcept {
  return m.nTables > 1 && Index{m.maxState} * m.maxState <= 256;
}
inline void askForTables(const CompactModel& m, const TableShape* shapes, Index n) noexcept {
#if defined(__GNUC__)
  const Index size = Index{m.maxState} * m.maxState;
  for (Index k = m.V[n] - 1; k < m.V[n + 1] - 1; ++k) {
    const Index t = m.edgeTable[m.E[k] - 1] - 1;
    const double* table = m.edgeTables + size * t;
    for (Index line = 0; line < size; line += 8) __builtin_prefetch(table + line);
    __builtin_prefetch(table + size - 1);
    __builtin_prefetch(shapes + t);
  }
#else
  (void)m, (void)shapes, (void)n;
#endif
}

// Folds a turn's totals into a pass's: the bound summed in pass order, the
// largest change and entry (maxima, the same in any order).
inline void addTurn(PassTotals& pass, const PassTotals& turn) noexcept {
  pass.bound += turn.bound;
  pass.change = turn.change > pass.change ? turn.change : pass.change;
  pass.size = turn.size > pass.size ? turn.size : pass.size;
}

// One pass on the caller's thread.
template <bool reweighted, bool forward>
PassTotals minSumPass(TurnChoice turns, const CompactModel& m, const TableShape* shapes,
                      double* messages, double* work, std::int32_t* labels) noexcept {
  PassTotals totals;
  const bool ask = prefetchTables(m);
  for (Index i = 0; i < m.nNodes; ++i) {
    const Index n = forward ? i : m.nNodes - 1 - i;
    if (ask && i + tablesAhead < m.nNodes)
      askForTables(m, shapes, forward ? i + tablesAhead : m.nNodes - 1 - i - tablesAhead);
    addTurn(totals, minSumTurn<reweighted, forward>(turns, m, shapes, messages, work, labels, n));
  }
  return totals;
}

// The passes on a team of threads, by the level schedule of the sweeps
// (kernels/graph/detail/sweepSchedule.h): a forward pass runs its stages in
// order and each part's nodes ascending, a backward pass the stages in
// reverse and each part's nodes descending, so every node's turn still comes
// after those of its lower (forward) or higher (backward) neighbours and
// reads and writes exactly what it does on one thread. Each turn's bound
// share is kept per node and summed in pass order by member 0, so the totals
// are the same bits too.
class MinSumTeam {
 public:
  // May throw std::bad_alloc.
  MinSumTeam(const CompactModel& m, const graph::Schedule& plan)
      : m_(m), plan_(plan), share_(static_cast<std::size_t>(m.nNodes)),
        work_(static_cast<std::size_t>(minSumWorkSize(m.maxState) * plan.members)),
        done_(static_cast<std::size_t>(plan.stages() * plan.members)),
        totals_(static_cast<std::size_t>(plan.members)) {
    // The parts each part waits for in a backward pass: those of other
    // members holding a higher neighbour of one of its nodes.
    const Index members = plan.members, nParts = plan.stages() * members;
    std::vector<std::int32_t> partOf(static_cast<std::size_t>(m.nNodes), -1),
        seen(static_cast<std::size_t>(nParts), -1);
    for (Index q = 0; q < nParts; ++q)
      for (Index i = from(q); i < to(q); ++i) partOf[plan.order[i]] = static_cast<std::int32_t>(q);
    backFrom_.assign(1, 0);
    for (Index q = 0; q < nParts; ++q) {
      for (Index i = from(q); i < to(q); ++i) {
        const Index n = plan.order[i];
        for (Index k = m.V[n] - 1; k < m.V[n + 1] - 1; ++k) {
          const Index other = graph::otherEnd(m.edgeEnds, m.nEdges, n, m.E[k] - 1);
          if (other <= n) continue;
          const std::int32_t p = partOf[other];
          if (p % members == q % members || seen[p] == q) continue;
          seen[p] = static_cast<std::int32_t>(q);
          backFor_.push_back(p);
        }
      }
      backFrom_.push_back(static_cast<std::int32_t>(backFor_.size()));
    }
  }

  // Member 0 posts a pass and does its part; the others follow until told
  // to stop. Member 0 alone reads the totals.
  template <bool reweighted, bool forward>
  PassTotals pass(const Team& team, const TableShape* shapes, double* messages,
                  std::int32_t* labels) noexcept {
    step_ = forward ? Step::forward : Step::backward;
    reweighted_ = reweighted, shapes_ = shapes, messages_ = messages, labels_ = labels;
    ++number_;
    team.barrier.wait();
    part<reweighted, forward>(team);
    team.barrier.wait();
    PassTotals totals;
    for (const Totals& t : totals_) addTurn(totals, {0, t.value.change, t.value.size});
    if (reweighted && !forward)
      for (Index i = m_.nNodes - 1; i >= 0; --i) totals.bound += share_[i];
    return totals;
  }
  void finish(const Team& team) noexcept {
    step_ = Step::finish;
    team.barrier.wait();
  }
  void follow(const Team& team) noexcept {
    for (;;) {
      team.barrier.wait();
      const Step step = step_;
      if (step == Step::finish) return;
      if (reweighted_) {
        if (step == Step::forward) part<true, true>(team);
        else part<true, false>(team);
      } else {
        if (step == Step::forward) part<false, true>(team);
        else part<false, false>(team);
      }
      team.barrier.wait();
    }
  }

 private:
  enum class Step { forward, backward, finish };
  struct alignas(64) Totals {
    PassTotals value;
  };
  Index from(Index q) const noexcept {
    return plan_.bounds[q / plan_.members * (plan_.members + 1) + q % plan_.members];
  }
  Index to(Index q) const noexcept {
    return plan_.bounds[q / plan_.members * (plan_.members + 1) + q % plan_.members + 1];
  }

  template <bool reweighted, bool forward>
  void part(const Team& team) noexcept {
    const Index members = plan_.members, stages = plan_.stages();
    double* work = work_.data() + minSumWorkSize(m_.maxState) * team.member;
    PassTotals mine;
    const auto turn = [&](Index n) {
      const PassTotals t =
          minSumTurn<reweighted, forward>(turns_, m_, shapes_, messages_, work, labels_, n);
      share_[n] = t.bound;
      addTurn(mine, {0, t.change, t.size});
    };
    for (Index j = 0; j < stages; ++j) {
      const Index stage = forward ? j : stages - 1 - j;
      for (Index p = team.member; p < members; p += team.size) {
        const Index q = stage * members + p;
        if (from(q) == to(q)) continue;
        const std::vector<std::int32_t>& waitFor = forward ? plan_.waitFor : backFor_;
        const std::vector<std::int32_t>& waitFrom = forward ? plan_.waitFrom : backFrom_;
        for (std::int32_t k = waitFrom[q]; k < waitFrom[q + 1]; ++k)
          awaitSweep(done_[waitFor[k]], number_);
        if (forward) {
          for (Index i = from(q); i < to(q); ++i) {
            if (ask_ && i + tablesAhead < to(q)) askForTables(m_, shapes_, plan_.order[i + tablesAhead]);
            turn(plan_.order[i]);
          }
        } else {
          for (Index i = to(q) - 1; i >= from(q); --i) {
            if (ask_ && i - tablesAhead >= from(q)) askForTables(m_, shapes_, plan_.order[i - tablesAhead]);
            turn(plan_.order[i]);
          }
        }
        done_[q].store(number_, std::memory_order_release);
        done_[q].notify_all();
      }
    }
    // Nodes without edges, outside the plan, are member 0's.
    if (team.member == 0)
      for (Index n = 0; n < m_.nNodes; ++n)
        if (m_.V[n + 1] == m_.V[n]) turn(n);
    totals_[static_cast<std::size_t>(team.member)].value = mine;
  }

  const CompactModel& m_;
  const graph::Schedule& plan_;
  std::vector<double> share_, work_;
  std::vector<std::atomic<std::uint64_t>> done_;
  std::vector<Totals> totals_;
  std::vector<std::int32_t> backFrom_, backFor_;
  // Written by member 0 before the barrier that starts a pass.
  Step step_ = Step::finish;
  bool reweighted_ = false;
  const TableShape* shapes_ = nullptr;
  double* messages_ = nullptr;
  std::int32_t* labels_ = nullptr;
  std::uint64_t number_ = 0;
  TurnChoice turns_ = chooseTurns(m_);
  bool ask_ = prefetchTables(m_);
};

// The shapes in the caller's scratch (minSumShapeBytes), made by minSumDecode.
inline TableShape* shapesOf(const MinSumScratch& z) noexcept {
  return static_cast<TableShape*>(z.shapes);
}

// The passes of one run on the caller's thread, and on a team.
template <bool reweighted>
struct PassesHere {
  const CompactModel& m;
  const MinSumScratch& z;
  TurnChoice turns = chooseTurns(m);
  template <bool forward>
  PassTotals run() const noexcept {
    return minSumPass<reweighted, forward>(turns, m, shapesOf(z), z.messages, z.work, z.labels);
  }
};
template <bool reweighted>
struct PassesOnTeam {
  MinSumTeam& team;
  const Team& member0;
  const MinSumScratch& z;
  template <bool forward>
  PassTotals run() const noexcept {
    return team.pass<reweighted, forward>(member0, shapesOf(z), z.messages, z.labels);
  }
};

// The iterations, with the start labelling and bound already in result.
// A run's report after each iteration, with its clock.
struct Reporting {
  const MinSumProgress& progress;
  std::chrono::steady_clock::time_point start;
  void operator()(std::int32_t iteration, double energy, double value) const noexcept {
    if (progress.report == nullptr) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.report(progress.context, iteration, energy, value, seconds);
  }
};

template <bool reweighted, class Passes>
void iterate(const CompactModel& m, std::int32_t maxIter, double tolerance, const Cancel& cancel,
             std::int32_t* y, double* trace, const MinSumScratch& z, const Passes& passes,
             const Reporting& report, RunReport& result) noexcept {
  const Index nNodes = m.nNodes;
  double previous = -INFINITY;
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    if (cancel()) {
      result.cancelled = true;
      return;
    }
    const PassTotals ahead = passes.template run<true>();
    double energy = compactEnergy(m, z.labels);
    if (energy < result.energy) {
      result.energy = energy;
      std::memcpy(y, z.labels, sizeof(std::int32_t) * static_cast<std::size_t>(nNodes));
    }
    const PassTotals back = passes.template run<false>();
    const double backEnergy = compactEnergy(m, z.labels);
    if (backEnergy < result.energy) {
      result.energy = backEnergy;
      std::memcpy(y, z.labels, sizeof(std::int32_t) * static_cast<std::size_t>(nNodes));
    }
    energy = backEnergy < energy ? backEnergy : energy;
    result.iterations = iter + 1;
    if (reweighted) {
      // The zero-message bound stands only until the first iteration's: it is
      // never higher but by the rounding of other sums, and the bound
      // returned is the trace's largest, exactly.
      result.bound = iter == 0 || back.bound > result.bound ? back.bound : result.bound;
      if (trace != nullptr) trace[2 * iter] = energy, trace[2 * iter + 1] = back.bound;
      report(iter + 1, energy, back.bound);
      const bool stalled = iter > 0 && back.bound - previous <= tolerance * std::fabs(back.bound);
      const bool closed = result.energy - result.bound <= tolerance * std::fabs(result.energy);
      previous = back.bound;
      if (tolerance > 0 && (stalled || closed)) {
        result.converged = true;
        break;
      }
    } else {
      const double change = ahead.change > back.change ? ahead.change : back.change;
      const double size = ahead.size > back.size ? ahead.size : back.size;
      if (trace != nullptr) trace[2 * iter] = energy, trace[2 * iter + 1] = change;
      report(iter + 1, energy, change);
      if (tolerance > 0 && change <= tolerance * size) {
        result.converged = true;
        break;
      }
    }
  }
}

// The least speed-up, by the cost model of planSweeps, for which a team is
// started.
constexpr double teamGain = 1.25;

// Runs the iterations on a team when `threads` allows one and it gains;
// false (nothing written) when it would not or its memory or plan is not to
// be had.
template <bool reweighted>
bool iterateOnTeam(const CompactModel& m, std::int32_t maxIter, double tolerance,
                   const Cancel& cancel, std::int32_t* y, double* trace, const MinSumScratch& z,
                   ThreadUse threads, const Reporting& report, RunReport& result) noexcept {
  if ((threads.count <= 1 && !threads.always) || m.nEdges == 0 || maxIter <= 0) return false;
  try {
    graph::Schedule plan;
    // Planned first as a graph whose consecutive nodes are near each other (a
    // grid: a band of rows a member); where that would not gain, node by node.
    const double barrier = threads.always ? 0 : graph::barrierCost;
    double gain = graph::planSweeps(m.edgeEnds, m.nStates, m.V, m.E, m.nNodes, m.nEdges,
                                       threads.count, barrier, true, plan);
    if (!threads.always && gain < teamGain)
      gain = graph::planSweeps(m.edgeEnds, m.nStates, m.V, m.E, m.nNodes, m.nEdges,
                                  threads.count, barrier, false, plan);
    if (!threads.always && gain < teamGain) return false;
    MinSumTeam team(m, plan);
    runTeam(threads.count, [&](const Team& member) {
      if (member.member > 0) return team.follow(member);
      const PassesOnTeam<reweighted> passes{team, member, z};
      iterate<reweighted>(m, maxIter, tolerance, cancel, y, trace, z, passes, report, result);
      team.finish(member);
    });
    return true;
  } catch (...) {
    return false;
  }
}

// The whole run. y: nNodes int32 (the labelling returned, 1-based); trace:
// 2 * maxIter doubles or nullptr, row i stored as (trace[2i], trace[2i + 1]) =
// (the lower energy of iteration i's two labellings, its bound
// (tree-reweighted) or its largest message change (loopy)).
template <bool reweighted>
RunReport minSumDecode(const CompactModel& m, std::int32_t maxIter, double tolerance,
                          const Cancel& cancel, std::int32_t* y, double* trace,
                          const MinSumScratch& z, ThreadUse threads,
                          const MinSumProgress& progress) noexcept {
  const Reporting report{progress, std::chrono::steady_clock::now()};
  const Index nNodes = m.nNodes, S = m.maxState, nEdges = m.nEdges;
  TableShape* shapes = shapesOf(z);
  for (Index k = 0; k < m.nTables; ++k)
    ::new (static_cast<void*>(shapes + k)) TableShape(tableShape(m.edgeTables + S * S * k, S));
  RunReport result;  // bound -Inf, energy set below
  // Start: each node's first least energy; the bound of zero messages.
  double floor = 0;
  for (Index n = 0; n < nNodes; ++n) {
    Index best = 0;
    for (Index x = 1; x < m.nStates[n]; ++x)
      best = m.nodeEnergy[n + nNodes * x] < m.nodeEnergy[n + nNodes * best] ? x : best;
    y[n] = static_cast<std::int32_t>(best + 1);
    floor += m.nodeEnergy[n + nNodes * best];
  }
  for (Index e = 0; e < nEdges; ++e) floor += m.edgeWeight[e] * shapes[m.edgeTable[e] - 1].least;
  if (reweighted) result.bound = floor;
  result.energy = compactEnergy(m, y);
  if (!iterateOnTeam<reweighted>(m, maxIter, tolerance, cancel, y, trace, z, threads, report,
                                 result))
    iterate<reweighted>(m, maxIter, tolerance, cancel, y, trace, z,
                        PassesHere<reweighted>{m, z}, report, result);
  return result;
}

}  // namespace orvel::energy
