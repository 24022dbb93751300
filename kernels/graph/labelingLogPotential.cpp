/*
 * Scores a labelling by table lookups alone, with no normalising constant, so two labellings of
 * one model compare by the difference of their results.
 */
#include "kernels/graph/labelingLogPotential.h"

#include <cmath>

#include "core/arrays.h"

namespace orvel {

void labelingLogPotential(const std::int32_t* y, const double* nodePot, const double* edgePot,
                          const std::int32_t* edgeEnds, std::int32_t nNodes,
                          std::int32_t maxState, std::int32_t nEdges, double* logPot) noexcept {
  *logPot = 0;
  // A state of 0 would index before the table, so y must be complete.
  for (Index n = 0; n < nNodes; ++n) *logPot += std::log(nodePot[at(n, y[n] - 1, nNodes)]);
  for (Index e = 0; e < nEdges; ++e) {
    const Index a = edgeEnds[e] - 1;
    const Index b = edgeEnds[e + nEdges] - 1;
    *logPot += std::log(edgePot[at(y[a] - 1, y[b] - 1, e, maxState, maxState)]);
  }
}

}  // namespace orvel
