#pragma once
#include <cstdint>

namespace orvel {

// Incidence index of an edge list.
//   edgeEnds  nEdges x 2, 1-based end nodes in 1..nNodes (read)
//   V         nNodes + 1 entries (written): 1-based start of each node's group
//             in E; V[nNodes] = 2*nEdges + 1
//   E         2*nEdges entries (written): 1-based edge numbers grouped by node,
//             ascending within a group; each edge stands once under each end
//   count     nNodes scratch counters, all zero on entry
// Two passes over the edges, no sort: the filling pass visits edges in
// ascending order, so each group comes out sorted.
void buildIncidence(const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t nNodes,
                    std::int32_t* V, std::int32_t* E, std::int32_t* count) noexcept;

}  // namespace orvel
