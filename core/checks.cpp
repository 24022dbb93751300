/*
 * Searches integer index arrays for the first entry that breaks a rule the kernels index by, and
 * reports its position instead of raising an error. The parameter-map searches use nStates,
 * edgeEnds and labels as subscripts without testing them, so those must have been range-checked
 * beforehand, for which firstOutside serves. The node and edge map searches first try one flat
 * scan over the whole map, and walk entry by entry in storage order only when that scan cannot
 * clear it.
 */
#include "core/checks.h"

#include <limits>

namespace orvel {

Index shapeElements(std::initializer_list<Index> extents) noexcept {
  // Zeros are looked for first, because the product could saturate before reaching one: {2^40,
  // 2^40, 0} must give 0, not the largest Index.
  for (const Index x : extents) {
    if (x == 0) return 0;
  }
  Index total = 1;
  for (const Index x : extents) {
    if (__builtin_mul_overflow(total, x, &total)) return std::numeric_limits<Index>::max();
  }
  return total;
}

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
    // V[n + 1] is still unchecked here, so it is widened before the subtraction; INT32_MIN - 1
    // would overflow in 32 bits. V[n] has already passed as at least 1.
    const Index end = static_cast<Index>(V[n + 1]) - 1;
    // This must precede the inner loop: it keeps k below 2*nEdges, the length of E.
    if (end < begin || end > total) return {IncidenceFault::offsetOrder, n + 1, n};
    for (Index k = begin; k < end; ++k) {
      const std::int32_t edge = E[k];
      // Tested before the edge number is used as a subscript into edgeEnds.
      if (edge < 1 || edge > nEdges) return {IncidenceFault::edgeOutOfRange, k, n};
      const std::int32_t a = edgeEnds[edge - 1] - 1;
      const std::int32_t b = edgeEnds[edge - 1 + static_cast<Index>(nEdges)] - 1;
      if (a != n && b != n) return {IncidenceFault::notAtNode, k, n};
      if (k > begin) {
        // Ascending order brings equal edges next to each other, so looking back two entries is
        // enough to find repeats.
        if (edge < E[k - 1]) return {IncidenceFault::notAscending, k, n};
        // Only a self-loop stands twice in its node's group, and never thrice.
        if (edge == E[k - 1] && (a != b || (k - 1 > begin && E[k - 2] == edge)))
          return {IncidenceFault::repeated, k, n};
      }
    }
  }
  // The loop only bounds the offsets from above; this makes the groups cover all of E. With 3
  // edges the last offset must be 7.
  if (V[nNodes] - 1 != total) return {IncidenceFault::lastOffset, nNodes, nNodes};
  return {IncidenceFault::none, -1, -1};
}

namespace {

// Whether any of the first `count` entries exceeds `limit`: a running
// maximum without an early exit, so that the scan vectorises; the faulty
// entry is located afterwards.
bool anyAbove(const std::int32_t* values, Index count, std::int32_t limit) noexcept {
  // Starting from the smallest int32 makes an empty array come out as not above, whatever the
  // limit.
  std::int32_t top = std::numeric_limits<std::int32_t>::min();
  for (Index k = 0; k < count; ++k) top = values[k] > top ? values[k] : top;
  return top > limit;
}

}  // namespace

Index firstNodeMapAbove(const std::int32_t* nodeMap, const std::int32_t* nStates,
                        std::int32_t nNodes, std::int32_t maxState, std::int32_t nNodeFeatures,
                        std::int32_t limit) noexcept {
  const Index N = nNodes, S = maxState;
  // In most models every node has maxState states: then every entry is read,
  // and one contiguous scan decides.
  bool full = true;
  for (Index n = 0; n < N; ++n) full &= nStates[n] == maxState;
  // A failed scan tells only that some entry is too large, so control falls through to the ordered
  // walk that finds its offset.
  if (full && !anyAbove(nodeMap, shapeElements({N, S, nNodeFeatures}), limit)) return -1;
  for (Index f = 0; f < nNodeFeatures; ++f) {
    for (Index s = 0; s < S; ++s) {
      const std::int32_t* column = nodeMap + N * (s + S * f);
      bool above = false;
      // The single & avoids a branch per node. It also reads entries of states a node does not
      // have, which is harmless because the map holds its full shape.
      for (Index n = 0; n < N; ++n) above |= (s < nStates[n]) & (column[n] > limit);
      if (!above) continue;
      // Runs only for a column known to hold a fault, and repeats the same test to find its first
      // node.
      for (Index n = 0; n < N; ++n) {
        if (s < nStates[n] && column[n] > limit) return n + N * (s + S * f);
      }
    }
  }
  return -1;
}

Index firstEdgeMapAbove(const std::int32_t* edgeMap, const std::int32_t* nStates,
                        const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t maxState,
                        std::int32_t nEdgeFeatures, std::int32_t limit) noexcept {
  const Index M = nEdges, S = maxState;
  bool full = true;
  // An edge's slice is read in full only if both its ends have maxState states; otherwise the flat
  // scan could trip over unused entries.
  for (Index e = 0; e < M; ++e)
    full &= (nStates[edgeEnds[e] - 1] == maxState) & (nStates[edgeEnds[e + M] - 1] == maxState);
  if (full && !anyAbove(edgeMap, shapeElements({S, S, M, nEdgeFeatures}), limit)) return -1;
  for (Index f = 0; f < nEdgeFeatures; ++f) {
    for (Index e = 0; e < M; ++e) {
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + M] - 1];
      // Start of the maxState x maxState slice of edge e and feature f: with S = 3, M = 5, e = 2,
      // f = 1 it is 9 * (2 + 5) = 63.
      const Index slice = S * S * (e + M * f);
      for (Index s2 = 0; s2 < nb; ++s2) {
        for (Index s1 = 0; s1 < na; ++s1) {
          if (edgeMap[slice + s1 + S * s2] > limit) return slice + s1 + S * s2;
        }
      }
    }
  }
  return -1;
}

Index firstPseudoEdgeMapAbove(const std::int32_t* edgeMap, const std::int32_t* nStates,
                              const std::int32_t* edgeEnds, const std::int32_t* y, Index stride,
                              std::int32_t nEdges, std::int32_t maxState,
                              std::int32_t nEdgeFeatures, std::int32_t limit) noexcept {
  const Index M = nEdges, S = maxState;
  Index first = -1;
  // Keeps the smallest offset, because the two walks over a slice are not in storage order
  // together: with S = 3, ya = 0, yb = 2 the first visits 6, 7, 8 and the second 0, 3, 6.
  const auto note = [&](Index k) {
    if (edgeMap[k] > limit && (first < 0 || k < first)) first = k;
  };
  for (Index f = 0; f < nEdgeFeatures; ++f) {
    for (Index e = 0; e < M; ++e) {
      const Index a = edgeEnds[e] - 1, b = edgeEnds[e + M] - 1;
      const Index ya = y[stride * a] - 1, yb = y[stride * b] - 1;
      const Index slice = S * S * (e + M * f);
      for (Index s1 = 0; s1 < nStates[a]; ++s1) note(slice + s1 + S * yb);
      // A fault found on a self-loop is not returned at once, but it survives: later slices have
      // only larger offsets, which note ignores.
      if (a == b) continue;
      for (Index s2 = 0; s2 < nStates[b]; ++s2) note(slice + ya + S * s2);
      // Returning is correct only after both walks, since the second may find a smaller offset in
      // the same slice.
      if (first >= 0) return first;
    }
  }
  return first;
}

}  // namespace orvel
