#include "core/checks.h"

namespace orvel {

Index firstOutside(const std::int32_t* values, Index count, std::int32_t lo,
                   std::int32_t hi) noexcept {
  for (Index k = 0; k < count; ++k) {
    if (values[k] < lo || values[k] > hi) return k;
  }
  return -1;
}

IncidenceFault checkIncidence(const std::int32_t* V, const std::int32_t* E,
                              const std::int32_t* edgeEnds, std::int32_t nNodes,
                              std::int32_t nEdges) noexcept {
  const Index total = 2 * static_cast<Index>(nEdges);
  if (V[0] != 1) return {IncidenceFault::firstOffset, 0, 0};
  for (std::int32_t n = 0; n < nNodes; ++n) {
    const Index begin = V[n] - 1;
    const Index end = static_cast<Index>(V[n + 1]) - 1;
    if (end < begin || end > total) return {IncidenceFault::offsetOrder, n + 1, n};
    for (Index k = begin; k < end; ++k) {
      const std::int32_t edge = E[k];
      if (edge < 1 || edge > nEdges) return {IncidenceFault::edgeOutOfRange, k, n};
      const std::int32_t a = edgeEnds[edge - 1] - 1;
      const std::int32_t b = edgeEnds[edge - 1 + static_cast<Index>(nEdges)] - 1;
      if (a != n && b != n) return {IncidenceFault::notAtNode, k, n};
      if (k > begin) {
        if (edge < E[k - 1]) return {IncidenceFault::notAscending, k, n};
        // Only a self-loop stands twice in its node's group, and never thrice.
        if (edge == E[k - 1] && (a != b || (k - 1 > begin && E[k - 2] == edge)))
          return {IncidenceFault::repeated, k, n};
      }
    }
  }
  if (V[nNodes] - 1 != total) return {IncidenceFault::lastOffset, nNodes, nNodes};
  return {IncidenceFault::none, -1, -1};
}

}  // namespace orvel
