#pragma once
// Host-free validation of the shared arrays. The gateways run these before any
// output or scratch exists and turn a fault into the host's error; each check is
// one linear pass and allocates nothing.
#include <cstdint>

#include "core/arrays.h"

namespace orvel {

// 0-based position of the first entry of values[0 .. count-1] outside lo..hi,
// or -1 when every entry lies in range.
Index firstOutside(const std::int32_t* values, Index count, std::int32_t lo,
                   std::int32_t hi) noexcept;

// Where V, E differ from the incidence index that buildIncidence makes of
// edgeEnds (whose entries must already lie in 1..nNodes).
struct IncidenceFault {
  enum Kind {
    none,
    firstOffset,    // V(1) is not 1
    offsetOrder,    // V(n+1) < V(n), or V(n+1) > 2*nEdges + 1
    lastOffset,     // V(nNodes+1) is not 2*nEdges + 1
    edgeOutOfRange, // E(k) outside 1..nEdges
    notAtNode,      // E(k) names an edge that does not end at the group's node
    notAscending,   // E(k) < E(k-1) within a group
    repeated,       // E(k) stands in the group more often than the edge ends there
  };
  Kind kind;
  Index position;     // 0-based position in V (offset faults) or in E
  std::int32_t node;  // 0-based node whose group holds the position
};

// V has nNodes + 1 entries, E has 2*nEdges. A group whose entries all end at
// its node, ascend, and repeat only for a self-loop holds at most the node's
// degree; since the groups together hold 2*nEdges entries, every group is then
// exactly the node's edges, so this decides equality without scratch.
IncidenceFault checkIncidence(const std::int32_t* V, const std::int32_t* E,
                              const std::int32_t* edgeEnds, std::int32_t nNodes,
                              std::int32_t nEdges) noexcept;

}  // namespace orvel
