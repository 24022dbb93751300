/*
 * Builds the tables of an expansion-shrink move: node entries are copied, while an edge's four
 * potentials become energies, pass through adjustShrinkEdge and return through exp. An entry the
 * rule leaves alone still makes that round trip, so it may differ from its source in the last
 * bits.
 */
#include "kernels/moves/buildExpandShrinkMove.h"

#include <cmath>

#include "core/arrays.h"
#include "kernels/moves/detail/shrinkRule.h"

namespace orvel {

void buildExpandShrinkMove(const std::int32_t* y, std::int32_t s1, std::int32_t s2,
                           const double* nodePot, std::int32_t nNodes, std::int32_t maxState,
                           const double* edgePot, const std::int32_t* edgeEnds,
                           std::int32_t nEdges, double* moveNodePot,
                           double* moveEdgePot) noexcept {
  const Index n = nNodes, K = maxState;
  const std::int32_t expansion = s1 + 1, shrink = s2 + 1;
  // Zero-based choice-2 state of 0-based node m.
  auto second = [&](Index m) -> Index { return y[m] == expansion ? s2 : y[m] - 1; };
  for (Index m = 0; m < n; ++m) {
    moveNodePot[m] = nodePot[at(m, s1, n)];
    moveNodePot[m + n] = nodePot[at(m, second(m), n)];
  }
  const Index nE = nEdges;
  for (Index e = 0; e < nE; ++e) {
    const Index i = edgeEnds[e] - 1, j = edgeEnds[e + nE] - 1;
    const Index ki = second(i), kj = second(j);
    const double* P = edgePot + K * K * e;
    double E[4] = {-std::log(P[at(s1, s1, K)]), -std::log(P[at(ki, s1, K)]),
                   -std::log(P[at(s1, kj, K)]), -std::log(P[at(ki, kj, K)])};
    // With neither end at the expansion state, E = {0, 1, 1, 3} gives t = 1 + 1 - 0 = 2, so E[3]
    // drops to 2.
    detail::adjustShrinkEdge(E, y[i], y[j], expansion, shrink);
    double* out = moveEdgePot + 4 * e;
    for (int k = 0; k < 4; ++k) out[k] = std::exp(-E[k]);
  }
}

}  // namespace orvel
