#pragma once
#include <cstdint>

namespace orvel {

// Log-potential of one complete labelling: the sum of the logs of the node and
// edge potentials that the labelling selects.
//   y         nNodes entries (read): 1-based state of each node
//   nodePot   nNodes x maxState (read)
//   edgePot   maxState x maxState x nEdges (read): first axis the state of the
//             edge's first end edgeEnds(e,1), second axis that of its second end
//   edgeEnds  nEdges x 2, 1-based end nodes (read)
//   logPot    one element (written)
// The running sum lives in *logPot: node terms in ascending node order, then
// edge terms in ascending edge order, each std::log rounded to a double before
// it is added. A selected 0 gives -Inf, a negative potential NaN; neither is
// an error. No scratch.
void labelingLogPotential(const std::int32_t* y, const double* nodePot, const double* edgePot,
                          const std::int32_t* edgeEnds, std::int32_t nNodes,
                          std::int32_t maxState, std::int32_t nEdges, double* logPot) noexcept;

}  // namespace orvel
