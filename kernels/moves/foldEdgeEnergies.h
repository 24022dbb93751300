#pragma once
#include <cstdint>

namespace orvel {

// Folds the part of each edge's two-label energy that depends on one end's
// choice alone into that end's column 2, for a minimum cut:
//   E(a,b) = E(1,1) + [a=2]*(E(2,1)-E(1,1)) + [b=2]*(E(2,2)-E(2,1))
//            + [a=1 and b=2]*w,   w = E(1,2) + E(2,1) - E(1,1) - E(2,2).
//   moveNodeEnergy  nNodes x 2 (at least) energies (read and written): column
//                   2 of edge e's first end gains E(2,1)-E(1,1), then that of
//                   its second end gains E(2,2)-E(2,1); column 1 is unchanged
//   moveEdgeEnergy  4*nEdges energies, per edge (1,1), (2,1), (1,2), (2,2)
//                   (read)
//   edgeEnds        nEdges x 2, 1-based end nodes in 1..nNodes (read)
// Additions go onto the values passed in, edge by edge in order, each
// difference formed first. The constant E(1,1) and w are left to the caller.
void foldEdgeEnergies(double* moveNodeEnergy, std::int32_t nNodes, const double* moveEdgeEnergy,
                      const std::int32_t* edgeEnds, std::int32_t nEdges) noexcept;

}  // namespace orvel
