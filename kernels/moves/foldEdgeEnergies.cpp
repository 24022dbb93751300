/*
 * Adds the parts of edge energies that hang on one end to column 2 of the node table; E = {1, 4,
 * 2, 6} adds 3 to the first end and 2 to the second.
 */
#include "kernels/moves/foldEdgeEnergies.h"

#include "core/arrays.h"

namespace orvel {

void foldEdgeEnergies(double* moveNodeEnergy, std::int32_t nNodes, const double* moveEdgeEnergy,
                      const std::int32_t* edgeEnds, std::int32_t nEdges) noexcept {
  double* second = moveNodeEnergy + Index{nNodes};
  const Index nE = nEdges;
  for (Index e = 0; e < nE; ++e) {
    const double* E = moveEdgeEnergy + 4 * e;
    second[edgeEnds[e] - 1] += E[1] - E[0];
    second[edgeEnds[e + nE] - 1] += E[3] - E[1];
  }
}

}  // namespace orvel
