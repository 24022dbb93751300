/*
 * Moves the single-end parts of each edge's energy into the node weights in one pass, so only the
 * pair term stays on the edge.
 */
#include "kernels/moves/foldEdgeEnergies.h"

#include "core/arrays.h"

namespace orvel {

void foldEdgeEnergies(double* moveNodeEnergy, std::int32_t nNodes, const double* moveEdgeEnergy,
                      const std::int32_t* edgeEnds, std::int32_t nEdges) noexcept {
  double* second = moveNodeEnergy + Index{nNodes};
  for (Index e = 0; e < nEdges; ++e) {
    const double* four = moveEdgeEnergy + 4 * e;
    // Energies 1, 4, 6, 2 add 3 to the first end and -2 to the second, leaving w = 7.
    second[edgeEnds[e] - 1] += four[1] - four[0];
    second[edgeEnds[e + nEdges] - 1] += four[3] - four[1];
  }
}

}  // namespace orvel
