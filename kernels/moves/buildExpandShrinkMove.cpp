#include "kernels/moves/buildExpandShrinkMove.h"

#include <cmath>

#include "core/arrays.h"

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
    double E11 = -std::log(P[at(s1, s1, K)]);
    double E21 = -std::log(P[at(ki, s1, K)]);
    double E12 = -std::log(P[at(s1, kj, K)]);
    double E22 = -std::log(P[at(ki, kj, K)]);
    // Tested on the current states, in this order; strict comparisons, so a
    // tie or a not-a-number leaves the entry as it is.
    if (y[i] == expansion && y[j] == shrink) {
      const double t = (E12 + E21) - E22;
      if (t < E11) E11 = t;
    } else if (y[i] == expansion) {
      const double t = (E11 + E22) - E12;
      if (t > E21) E21 = t;
    } else if (y[j] == expansion) {
      const double t = (E11 + E22) - E21;
      if (t > E12) E12 = t;
    } else {
      const double t = (E12 + E21) - E11;
      if (t < E22) E22 = t;
    }
    double* out = moveEdgePot + 4 * e;
    out[0] = std::exp(-E11);
    out[1] = std::exp(-E21);
    out[2] = std::exp(-E12);
    out[3] = std::exp(-E22);
  }
}

}  // namespace orvel
