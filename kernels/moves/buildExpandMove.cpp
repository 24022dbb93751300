/*
 * Fills the two tables of an expansion move by picking entries out of the full potentials, nodes
 * first and then edges, with no arithmetic on the values.
 */
#include "kernels/moves/buildExpandMove.h"

#include "core/arrays.h"

namespace orvel {

void buildExpandMove(const double* nodePot, std::int32_t nNodes, std::int32_t maxState,
                     const double* edgePot, const std::int32_t* edgeEnds, std::int32_t nEdges,
                     std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                     double* moveNodePot, double* moveEdgePot) noexcept {
  const Index n = nNodes, K = maxState;
  // Zero-based current state of 0-based node m.
  auto current = [&](Index m) -> Index { return y[swapPositions[m] - 1] - 1; };
  for (Index m = 0; m < n; ++m) {
    moveNodePot[m] = nodePot[at(m, s, n)];
    moveNodePot[m + n] = nodePot[at(m, current(m), n)];
  }
  const Index nE = nEdges;
  for (Index e = 0; e < nE; ++e) {
    const Index ki = current(edgeEnds[e] - 1);
    const Index kj = current(edgeEnds[e + nE] - 1);
    const double* P = edgePot + K * K * e;
    double* out = moveEdgePot + 4 * e;
    // Tables are column-major with the first end's state as the row: K = 3, s = 0, ki = 2, kj = 1
    // read offsets 0, 2, 3 and 5 of P.
    out[0] = P[at(s, s, K)];
    out[1] = P[at(ki, s, K)];
    out[2] = P[at(s, kj, K)];
    out[3] = P[at(ki, kj, K)];
  }
}

}  // namespace orvel
