#pragma once
// Who runs the steps of decode (stopRule.h): the caller's thread alone
// (OneThread), or a crew of threads sweeping level by level of a Schedule
// (Crew, decodeOnTeam), with the same bits.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/runReport.h"
#include "core/threads.h"
#include "kernels/graph/detail/sweepSchedule.h"
#include "kernels/messages/detail/messageRule.h"
#include "kernels/messages/detail/stopRule.h"
#include "kernels/messages/detail/sweep.h"

namespace orvel::messages {

// Work on at least this many table entries is spread over the call's threads
// when no team runs the sweeps (no sweeps, or a team would not gain).
constexpr Index spreadFrom = Index{1} << 20;

// part(from, to) over [0, n) in as many parts as threads, on those threads
// when work (entries) is large enough or threads are forced; each part writes
// only its own entries, so the bits are those of one part.
template <class Part>
void spread(ThreadUse threads, Index n, Index work, Part part) noexcept {
  const bool many = threads.count > 1 && (threads.always || work >= spreadFrom);
  const int count = many ? threads.count : 1;
  try {
    parallelFor(count, count, [&](Index k) { part(n * k / count, n * (k + 1) / count); });
  } catch (...) {
    part(0, n);  // every entry is written the same whichever part writes it
  }
}

// OneThread does every step of decode on the caller's thread (the beliefs
// spread over the call's threads where they are many).
template <class Rule, Index K>
struct OneThread {
  const PairwiseModel& g;
  const Rule& rule;
  const Tables& t;
  bool prefetch;
  ThreadUse threads;  // for the beliefs, where the rule has no scratch
  // spare: room for the replaced entries of a message formed in place.
  void sweep(Change mode, double* table, double* spare, double* lanes) const noexcept {
    const auto run = [&]<Change m>() {
      messages::sweep<Rule, K, m>(g, rule, table, t.belief, t.nodeProd, t.columns, spare, lanes,
                                  prefetch, nullptr, 0, g.nNodes);
    };
    if (mode == Change::againstZero) run.template operator()<Change::againstZero>();
    else if (mode == Change::againstReplaced) run.template operator()<Change::againstReplaced>();
    else run.template operator()<Change::none>();
  }
  void beliefs() const noexcept {
    if constexpr (requires { Rule::scratchSize(1, 1); }) {
      messages::beliefs<Rule, K>(g, rule, t.messages, t.nodeBel, t.belief, 0, g.nNodes);
    } else {
      spread(threads, g.nNodes, Index{g.maxState} * 2 * g.nEdges, [&](Index from, Index to) {
        messages::beliefs<Rule, K>(g, rule, t.messages, t.nodeBel, t.belief, from, to);
      });
    }
  }
};

// A team of threads running decode's steps by a Schedule. Member 0, the
// caller's thread, runs decode itself (through Lead) and hands each step to
// the team: it posts the step, all meet at the barrier, each does its part (a
// sweep stage by stage, a barrier after each), and the last barrier of the
// step is where member 0 reads the team's sums. Each member has its own
// product, columns, spare entries, rule scratch and lanes; the lanes' sum is
// decided by the same bound as one thread's, which holds for the terms summed
// in any order.
template <class Rule, Index K>
class Crew {
  struct Step {
    enum Kind { sweep, beliefs, initial, finish } kind;
    Change mode = Change::none;
    double* table = nullptr;
    bool spare = false;  // whether the sweep may use the members' spare entries
    std::uint64_t number = 0;  // sweeps posted so far, this one included
  };

 public:
  struct alignas(64) Member {
    Rule rule;
    double* nodeProd;
    double* spare;
    Index* columns;
    double lanes[laneCount];
  };

  // done: an entry for each part of the plan.
  Crew(const PairwiseModel& g, const Tables& t, const graph::Schedule& plan, std::vector<Member>& members,
       std::vector<std::atomic<std::uint64_t>>& done, bool equalStates) noexcept
      : g_(g), t_(t), plan_(plan), members_(members), done_(done), equalStates_(equalStates) {}

  // Member 0's side: posts a step and does its part.
  class Lead {
   public:
    Lead(Crew& crew, const Team& team) noexcept : crew_(crew), team_(team) {}
    void sweep(Change mode, double* table, double* spare, double* lanes) const noexcept {
      post(Step{Step::sweep, mode, table, spare != nullptr, ++crew_.sweeps_});
      if (lanes == nullptr) return;
      for (const Member& m : crew_.members_)
        for (Index k = 0; k < laneCount; ++k) lanes[k] += m.lanes[k];
    }
    void beliefs() const noexcept { post(Step{Step::beliefs}); }
    void start() const noexcept { post(Step{Step::initial}); }
    void finish() const noexcept {
      crew_.step_ = Step{Step::finish};
      team_.barrier.wait();
    }

   private:
    void post(const Step& step) const noexcept {
      crew_.step_ = step;
      team_.barrier.wait();
      crew_.part(team_);
    }
    Crew& crew_;
    const Team& team_;
  };

  // The other members' side: their parts of the posted steps until the last.
  void follow(const Team& team) noexcept {
    for (;;) {
      team.barrier.wait();
      if (step_.kind == Step::finish) return;
      part(team);
    }
  }

 private:
  // This member's share of [0, n) split into team.size parts.
  static std::pair<Index, Index> share(const Team& team, Index n) noexcept {
    return {n * team.member / team.size, n * (team.member + 1) / team.size};
  }

  void part(const Team& team) noexcept {
    Member& me = members_[static_cast<std::size_t>(team.member)];
    const Step step = step_;
    if (step.kind == Step::sweep) {
      std::fill(me.lanes, me.lanes + laneCount, 0.0);
      if (step.mode == Change::againstZero) stages<Change::againstZero>(team, me, step);
      else if (step.mode == Change::againstReplaced) stages<Change::againstReplaced>(team, me, step);
      else stages<Change::none>(team, me, step);
      return;
    }
    if (step.kind == Step::beliefs) {
      const auto [from, to] = share(team, g_.nNodes);
      messages::beliefs<Rule, K>(g_, me.rule, t_.messages, t_.nodeBel, t_.belief, from, to);
    } else if (equalStates_) {
      const auto [from, to] = share(team, Index{g_.maxState} * 2 * g_.nEdges);
      std::fill(t_.messages + from, t_.messages + to, 1.0 / g_.maxState);
    } else {
      const auto [from, to] = share(team, g_.nEdges);
      initialMessages(g_.edgeEnds, g_.nStates, g_.maxState, g_.nEdges, t_.messages, from, to);
    }
    team.barrier.wait();
  }

  // The stages of a sweep, in order. Before its part of a stage a member
  // waits for the parts of other members that hold lower neighbours of its
  // nodes to be done in this sweep (done_ holds the sweep each part was last
  // done in), and says when its own part is done; one barrier ends the sweep.
  // A member of a team smaller than planned takes the parts of the missing
  // members too, still stage by stage, so the earliest part not done can
  // always run.
  template <Change mode>
  void stages(const Team& team, Member& me, const Step& step) noexcept {
    const Index width = plan_.members + 1;
    for (Index s = 0; s < plan_.stages(); ++s) {
      for (Index p = team.member; p < plan_.members; p += team.size) {
        const Index from = plan_.bounds[s * width + p], to = plan_.bounds[s * width + p + 1];
        if (from == to) continue;
        const Index part = s * plan_.members + p;
        for (std::int32_t k = plan_.waitFrom[part]; k < plan_.waitFrom[part + 1]; ++k)
          awaitSweep(done_[plan_.waitFor[k]], step.number);
        // A member's turns jump between runs, where the hardware does not
        // follow: the next turn's data is always asked for (on grids too:
        // measured faster there in this order).
        messages::sweep<Rule, K, mode>(g_, me.rule, step.table, t_.belief, me.nodeProd,
                                       me.columns, step.spare ? me.spare : nullptr, me.lanes,
                                       true, plan_.order.data(), from, to);
        done_[part].store(step.number, std::memory_order_release);
        done_[part].notify_all();
      }
    }
    team.barrier.wait();
  }

  const PairwiseModel& g_;
  const Tables& t_;
  const graph::Schedule& plan_;
  std::vector<Member>& members_;
  std::vector<std::atomic<std::uint64_t>>& done_;
  bool equalStates_;
  std::uint64_t sweeps_ = 0;  // member 0's count of the sweeps posted
  // Written by member 0 before the barrier that starts a step, read by all
  // after it.
  Step step_{Step::finish};
};

// The least speed-up, by the cost model of planSweeps, for which a team is
// started.
constexpr double minimumGain = 1.25;

// The whole kernel for one rule on a team of up to nThreads threads, or false
// (having written nothing) when the team would not gain or its memory or
// threads are not to be had.
template <class Rule, Index K>
bool decodeOnTeam(const PairwiseModel& g, const Rule& rule, const Tables& t, std::int32_t maxIter,
                  const Cancel& cancel, ThreadUse threads, bool equalStates,
                  RunReport& report) noexcept {
  using Member = typename Crew<Rule, K>::Member;
  const int nThreads = threads.count;
  // Without sweeps (or edges) there is nothing to share worth a plan.
  if ((nThreads <= 1 && !threads.always) || g.nEdges == 0 || maxIter <= 0) return false;
  try {
    graph::Schedule plan;
    const bool local = edgesLocal(g.V, g.E, g.nNodes);
    const double barrier = threads.always ? 0 : graph::barrierCost / relativeCost<Rule>();
    const double gain = graph::planSweeps(g.edgeEnds, g.nStates, g.V, g.E, g.nNodes, g.nEdges,
                                          nThreads, barrier, local, plan);
    if (!threads.always && gain < minimumGain) return false;
    // Per member: product, spare entries and the rule's scratch; columns.
    const Index S = g.maxState;
    Index degree = 0;
    for (Index n = 0; n < g.nNodes; ++n) degree = std::max<Index>(degree, g.V[n + 1] - g.V[n]);
    const Index each = 2 * S + threadScratch<Rule>(S, degree);
    std::vector<double> room(static_cast<std::size_t>(each * nThreads));
    std::vector<Index> columns(static_cast<std::size_t>(degree * nThreads));
    std::vector<Member> members;
    members.reserve(static_cast<std::size_t>(nThreads));
    for (int member = 0; member < nThreads; ++member) {
      double* mine = room.data() + each * member;
      members.push_back(Member{threadRule(rule, mine + 2 * S, S), mine, mine + S,
                               columns.data() + degree * member, {}});
    }
    std::vector<std::atomic<std::uint64_t>> done(
        static_cast<std::size_t>(plan.stages() * nThreads));
    Crew<Rule, K> crew(g, t, plan, members, done, equalStates);
    runTeam(nThreads, [&](const Team& team) {
      if (team.member > 0) return crew.follow(team);
      members.erase(members.begin() + team.size, members.end());
      const typename Crew<Rule, K>::Lead lead(crew, team);
      lead.start();
      report = decode(g, t, maxIter, cancel, lead);
      lead.finish();
    });
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orvel::messages
