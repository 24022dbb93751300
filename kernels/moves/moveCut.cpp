/*
 * Looks for the first input a cut cannot take, in three passes over weights, gains and pair terms;
 * the order lets the gain pass assume finite weights.
 */
#include "kernels/moves/moveCut.h"

#include "core/arrays.h"

namespace orvel {

MoveCutFault checkMoveCut(const double* weights, const double* edgeEnergy, std::int32_t nNodes,
                          std::int32_t nEdges) noexcept {
  const Index count = nNodes;
  for (Index k = 0; k < 2 * count; ++k)
    if (!std::isfinite(weights[k]) && !(k < count && pinnedToChoice2(weights, k)))
      return {MoveCutFault::weight, k};
  // Two finite weights can still overflow when subtracted: 1e308 - (-1e308) is Inf.
  for (Index n = 0; n < count; ++n)
    if (!pinnedToChoice2(weights, n) && !std::isfinite(weights[n + count] - weights[n]))
      return {MoveCutFault::gain, n};
  for (Index e = 0; e < nEdges; ++e)
    if (!std::isfinite(pairTerm(edgeEnergy + 4 * e))) return {MoveCutFault::pairTerm, e};
  return {MoveCutFault::none, -1};
}

}  // namespace orvel
