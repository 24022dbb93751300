/*
 * Runs loopy max-product on a pairwise model by handing the shared sweep driver a rule for forming
 * one message. The rule turns a sender's product and an edge table into an unnormalised message,
 * in a scalar and a vector form that must agree bit for bit. Both public entries end in the same
 * runSweeps call, whose report is returned unchanged.
 */
#include "kernels/messages/loopyMaxProduct.h"

#include "kernels/messages/detail/sweepDriver.h"

namespace orvel {
namespace {

// Max-product: messages enter as they stand, nothing divides, and each entry
// is the largest candidate.
struct MaxProductRule : messages::PlainRule {
  [[gnu::always_inline]] void message(const double* prod, const double* pot, Index S, Index sn,
                                      Index sr, bool toFirst, std::int32_t,
                                      double* out) const noexcept {
    // The identity leaves table entries unpowered: products 0.5 and 0.25 against entries 0.2 and
    // 0.8 give candidates 0.1 and 0.2, so 0.2 is kept.
    messages::combine(prod, pot, S, sn, sr, toFirst, out, messages::pickLarger,
                      [](double p) { return p; });
  }
  template <Index K>
  [[gnu::always_inline]] void messageWide(const double* prod, const double* pot, Index S,
                                          Index sn, Index sr, bool toFirst, std::int32_t e,
                                          double* out) const noexcept {
    // With three receiving states wideBase would give 3 - 4 = -1, a vector starting before the
    // table and the message.
    if (sr < messages::wideFrom) return message(prod, pot, S, sn, sr, toFirst, e, out);
    messages::combineWide<K>(prod, pot, S, sn, sr, toFirst, out, messages::PickLargerWide{});
  }
};

using messages::Tables;

}  // namespace

RunReport loopyMaxProduct(const PairwiseModel& model, std::int32_t maxIter, double* nodeBel,
                          const MessageScratch& scratch, const Cancel& cancel,
                          ThreadUse threads) noexcept {
  const Tables t{nodeBel, scratch.belief, scratch.oldMessages, scratch.messages,
                 scratch.nodeProd, nullptr};
  return runSweeps(model, MaxProductRule{}, t, maxIter, cancel, threads);
}

RunReport loopyMaxProduct(const double* nodePot, const double* edgePot,
                          const std::int32_t* edgeEnds, const std::int32_t* nStates,
                          const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                          std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                          double* nodeBel, double* belief, double* oldMessages, double* messages,
                          double* nodeProd, const Cancel& cancel, ThreadUse threads) noexcept {
  // Both braced lists are positional, and nStates, V and E share one type, so swapping them would
  // still compile.
  return loopyMaxProduct({nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges},
                         maxIter, nodeBel, {belief, oldMessages, messages, nodeProd}, cancel,
                         threads);
}

}  // namespace orvel
