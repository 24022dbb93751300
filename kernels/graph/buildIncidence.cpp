/*
 * Builds the node-to-edge index as a counting sort: tally edge ends per node, turn the tallies
 * into 1-based starts V, then place edge numbers in E.
 */
#include "kernels/graph/buildIncidence.h"

#include "core/arrays.h"

namespace orvel {

void buildIncidence(const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t nNodes,
                    std::int32_t* V, std::int32_t* E, std::int32_t* count) noexcept {
  const Index m = nEdges;
  // count must arrive zeroed, as the tallies add to what it holds; a self-loop counts twice.
  for (Index e = 0; e < m; ++e) {
    ++count[edgeEnds[e] - 1];
    ++count[edgeEnds[e + m] - 1];
  }
  std::int32_t total = 0;
  for (std::int32_t n = 0; n < nNodes; ++n) {
    V[n] = total + 1;
    total += count[n];
  }
  V[nNodes] = total + 1;
  // From here count is each node's fill cursor, ending at its degree again.
  for (std::int32_t n = 0; n < nNodes; ++n) count[n] = 0;
  for (Index e = 0; e < m; ++e) {
    // First end before second end, as in the counting pass.
    const std::int32_t a = edgeEnds[e] - 1;
    // With V[a] = 4 and one edge placed, this writes E[4]; ascending e keeps each node's list in
    // edge order.
    E[static_cast<Index>(V[a]) - 1 + count[a]++] = static_cast<std::int32_t>(e + 1);
    const std::int32_t b = edgeEnds[e + m] - 1;
    E[static_cast<Index>(V[b]) - 1 + count[b]++] = static_cast<std::int32_t>(e + 1);
  }
}

}  // namespace orvel
