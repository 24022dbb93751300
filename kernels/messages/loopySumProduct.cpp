#include "kernels/messages/loopySumProduct.h"

#include <new>

#include "kernels/messages/detail/sumProduct.h"

namespace orvel {
namespace {

using messages::Graph;
using messages::Tables;
namespace mp = orvel::messages;

// Sum-product: messages enter as they stand, nothing divides, each entry is
// the sum of the candidates; running products are lifted away from underflow.
struct SumProductRule : messages::PlainRule {
  // Its lift checks: measured 1.1 to 2.6 times a max-product turn.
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

SweepReport loopySumProduct(const double* nodePot, const double* edgePot,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                            std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                            double* nodeBel, double* edgeBel, double* logZ, double* belief,
                            double* oldMessages, double* messages, double* nodeProd,
                            double* work, const Cancel& cancel, ThreadUse threads,
                            double damping) noexcept {
  const Graph original{nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges};
  mp::LoopFree room;
  Graph g;
  if (!mp::sweepModel(original, room, g)) {
    SweepReport report;
    report.outOfMemory = true;
    return report;
  }
  const Tables t{nodeBel, belief, oldMessages, messages, nodeProd, nullptr};
  // work holds a damped rule's old message during the sweeps.
  const SweepReport report =
      mp::dampedSweeps(g, SumProductRule{}, damping, work, t, maxIter, cancel, threads);

  // The sweeps are done: nodeProd and work hold the cavities of the ends.
  const auto one = [](std::int32_t) { return 1.0; };
  if (!mp::edgeBeliefsAndLogZOnTeam(g, original, one, messages, nodeBel, edgeBel, threads, *logZ))
    *logZ = mp::edgeBeliefsAndLogZ(g, original, one, messages, nodeBel, edgeBel, nodeProd, work);
  return report;
}

}  // namespace orvel
