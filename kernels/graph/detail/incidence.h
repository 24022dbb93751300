#pragma once
// What the kernels that walk a node's incidence group say of an edge seen from
// one of its ends: the other end, and the columns of an edge's two messages in
// a message table of 2*nEdges columns (column e the message into the edge's
// second end, column nEdges + e the one into its first). Nodes and edges
// 0-based; edgeEnds 1-based, nEdges x 2, as the model holds it.
#include <cstdint>

#include "core/arrays.h"

namespace orvel::graph {

// The end of edge e that is not n (n itself along a self-loop).
inline Index otherEnd(const std::int32_t* edgeEnds, Index nEdges, Index n, Index e) noexcept {
  const Index first = edgeEnds[e] - 1;
  return first == n ? edgeEnds[e + nEdges] - 1 : first;
}

// The column of the message into n along e: e when n is the edge's second
// end, nEdges + e otherwise (so a self-loop reads column e).
inline Index columnInto(const std::int32_t* edgeEnds, Index nEdges, Index n, Index e) noexcept {
  return n == edgeEnds[e + nEdges] - 1 ? e : nEdges + e;
}

// The column of the message out of n along e: the edge's other column.
inline Index columnOutOf(const std::int32_t* edgeEnds, Index nEdges, Index n, Index e) noexcept {
  return n == edgeEnds[e + nEdges] - 1 ? nEdges + e : e;
}

}  // namespace orvel::graph
