#include "kernels/messages/loopyMaxProduct.h"

#include "kernels/messages/detail/sweepDriver.h"

namespace orvel {
namespace {

// Max-product: messages enter as they stand, nothing divides, and each entry
// is the largest candidate.
struct MaxProductRule {
  static constexpr bool weighted = false;
  void weigh(Index, const double*, std::int32_t, Index, Index) const noexcept {}
  const double* factor(Index, const double* in, Index) const noexcept { return in; }
  static constexpr bool divides(std::int32_t) noexcept { return false; }
  void divide(double*, Index, Index, const double*, std::int32_t, Index, Index) const noexcept {}
  [[gnu::always_inline]] void message(const double* prod, const double* pot, Index S, Index sn,
                                      Index sr, bool toFirst, std::int32_t,
                                      double* out) const noexcept {
    messages::combine(prod, pot, S, sn, sr, toFirst, out, messages::pickLarger,
                      [](double p) { return p; });
  }
  void believe(double* __restrict bel, const double* __restrict in, std::int32_t,
               Index sn) const noexcept {
    for (Index s = 0; s < sn; ++s) bel[s] *= in[s];
  }
  void prefetch(std::int32_t) const noexcept {}
  static Index scratchSize(Index, Index) noexcept { return 0; }
  MaxProductRule withScratch(double*, Index) const noexcept { return *this; }
};

using messages::Graph;
using messages::Tables;

}  // namespace

SweepReport loopyMaxProduct(const double* nodePot, const double* edgePot,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                            std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                            double* nodeBel, double* belief, double* oldMessages,
                            double* messages, double* nodeProd, const Cancel& cancel,
                            ThreadUse threads) noexcept {
  const Graph g{nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges};
  const Tables t{nodeBel, belief, oldMessages, messages, nodeProd, nullptr};
  return runSweeps(g, MaxProductRule{}, t, maxIter, cancel, threads);
}

}  // namespace orvel
