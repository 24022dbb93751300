#pragma once
// Host-free validation of the shared arrays. The gateways run these before any
// output or scratch exists and turn a fault into the host's error; each check is
// one linear pass and allocates nothing.
#include <cstdint>
#include <initializer_list>

#include "core/arrays.h"

namespace orvel {

// Element count of a shape: the product of its extents. Any zero extent makes
// it 0, wherever it stands; otherwise a product past the largest Index
// saturates there (no array holds that many elements, so a check against it
// refuses rather than sees a wrapped count).
Index shapeElements(std::initializer_list<Index> extents) noexcept;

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

// The parameter maps of a conditional model, whose entries are 1-based
// parameter numbers (entries <= 0 select none). Each returns the 0-based
// offset, in storage order, of the first entry read by the kernels that is
// above `limit`, or -1 when there is none. An entry is read when the states it
// stands for exist: s < nStates(n) for the node map, s1 < nStates of the
// edge's first end and s2 < nStates of its second end for the edge map.

// nodeMap: nNodes x maxState x nNodeFeatures; nStates: nNodes counts.
Index firstNodeMapAbove(const std::int32_t* nodeMap, const std::int32_t* nStates,
                        std::int32_t nNodes, std::int32_t maxState, std::int32_t nNodeFeatures,
                        std::int32_t limit) noexcept;

// edgeMap: maxState x maxState x nEdges x nEdgeFeatures; edgeEnds: nEdges x 2,
// its entries already in 1..nNodes. Either map must hold all the entries of
// its shape: with no features that is none, however large the other extents.
Index firstEdgeMapAbove(const std::int32_t* edgeMap, const std::int32_t* nStates,
                        const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t maxState,
                        std::int32_t nEdgeFeatures, std::int32_t limit) noexcept;

// The edge map entries the pseudo-likelihood of one labelling reads: for edge
// e = (a, b), the states of a against b's label, edgeMap(s1, y(b), e, f) for
// s1 < nStates(a), and b's states against a's label, edgeMap(y(a), s2, e, f)
// for s2 < nStates(b) (only the first for a self-loop, whose one node walks
// it as its first end). y holds 1-based labels in range, node n's at
// y[stride * n]. The offset of the first above `limit` in storage order, or -1.
Index firstPseudoEdgeMapAbove(const std::int32_t* edgeMap, const std::int32_t* nStates,
                              const std::int32_t* edgeEnds, const std::int32_t* y, Index stride,
                              std::int32_t nEdges, std::int32_t maxState,
                              std::int32_t nEdgeFeatures, std::int32_t limit) noexcept;

}  // namespace orvel
