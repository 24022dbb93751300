// Builds the incidence index of a small chain with the installed kernels.
#include <cstdint>
#include <cstdio>

#include <orvel/graph.h>

int main() {
  // Three nodes in a chain: edge 1 joins nodes 1 and 2, edge 2 nodes 2 and 3.
  const std::int32_t nNodes = 3, nEdges = 2;
  const std::int32_t edgeEnds[] = {1, 2, 2, 3};  // column-major nEdges x 2
  std::int32_t V[nNodes + 1] = {}, E[2 * nEdges] = {}, count[nNodes] = {};
  orvel::buildIncidence(edgeEnds, nEdges, nNodes, V, E, count);
  for (std::int32_t n = 0; n < nNodes; ++n) {
    std::printf("node %d: edges", n + 1);
    for (std::int32_t k = V[n] - 1; k < V[n + 1] - 1; ++k) std::printf(" %d", E[k]);
    std::printf("\n");
  }
}
