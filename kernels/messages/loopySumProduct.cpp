#include "kernels/messages/loopySumProduct.h"

#include <new>

#include "kernels/messages/detail/sumProduct.h"

namespace orvel {
namespace {

using messages::Tables;
namespace mp = orvel::messages;

// Sum-product: messages enter as they stand, nothing divides, each entry is
// the sum of the candidates; running products are lifted away from underflow.
struct SumProductRule : messages::PlainRule {
  // Its lift checks make a turn dearer than max-product's (bench_messages;
  // bench/README.md gives the measured range).
  static constexpr double relativeCost = 1.5;
  [[gnu::always_inline]] void message(const double* prod, const double* pot, Index S, Index sn,
                                      Index sr, bool toFirst, std::int32_t,
                                      double* out) const noexcept {
    messages::combine(prod, pot, S, sn, sr, toFirst, out,
                      [](double entry, double candidate) { return entry + candidate; },
                      [](double p) { return p; });
  }
  template <Index K>
  [[gnu::always_inline]] void messageWide(const double* prod, const double* pot, Index S,
                                          Index sn, Index sr, bool toFirst, std::int32_t e,
                                          double* out) const noexcept {
    if (sr < messages::wideFrom) return message(prod, pot, S, sn, sr, toFirst, e, out);
    messages::combineWide<K>(prod, pot, S, sn, sr, toFirst, out, messages::PickSumWide{});
  }
  // 2^k with k the lesser of 600 and what brings the largest entry into
  // [1, 2), when that entry is in (0, liftBelow); else 1.
  [[gnu::always_inline]] double liftFactor(const double* v, Index sn) const noexcept {
    return messages::sumLiftFactor(v, sn);
  }
};

}  // namespace

RunReport loopySumProduct(const PairwiseModel& model, std::int32_t maxIter, double damping,
                          const Marginals& out, const MessageScratch& scratch,
                          const Cancel& cancel, ThreadUse threads) noexcept {
  mp::LoopFree room;
  PairwiseModel g;
  if (!mp::sweepModel(model, room, g)) {
    RunReport report;
    report.outOfMemory = true;
    return report;
  }
  const Tables t{out.nodeBel, scratch.belief, scratch.oldMessages, scratch.messages,
                 scratch.nodeProd, nullptr};
  // work holds a damped rule's old message during the sweeps.
  const RunReport report =
      mp::dampedSweeps(g, SumProductRule{}, damping, scratch.work, t, maxIter, cancel, threads);

  // The sweeps are done: nodeProd and work hold the cavities of the ends.
  const auto one = [](std::int32_t) { return 1.0; };
  if (!mp::edgeBeliefsAndLogZOnTeam(g, model, one, scratch.messages, out.nodeBel, out.edgeBel,
                                    threads, *out.logZ))
    *out.logZ = mp::edgeBeliefsAndLogZ(g, model, one, scratch.messages, out.nodeBel, out.edgeBel,
                                       scratch.nodeProd, scratch.work);
  return report;
}

RunReport loopySumProduct(const double* nodePot, const double* edgePot,
                          const std::int32_t* edgeEnds, const std::int32_t* nStates,
                          const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                          std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                          double* nodeBel, double* edgeBel, double* logZ, double* belief,
                          double* oldMessages, double* messages, double* nodeProd, double* work,
                          const Cancel& cancel, ThreadUse threads, double damping) noexcept {
  return loopySumProduct({nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges},
                         maxIter, damping, {nodeBel, edgeBel, logZ},
                         {belief, oldMessages, messages, nodeProd, work}, cancel, threads);
}

}  // namespace orvel
