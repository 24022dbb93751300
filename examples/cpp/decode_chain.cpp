// Decodes a three-pixel chain with the installed Orvel kernels: builds the
// incidence index, runs loopy max-product, and picks each node's most
// believed state. Node 2 alone prefers state 2, but both neighbours and the
// edges, which favour equal states, pull it to state 1.
#include <cstdint>
#include <cstdio>

#include <orvel/graph.h>
#include <orvel/messages.h>

int main() {
  constexpr std::int32_t nNodes = 3, maxState = 2, nEdges = 2, maxIter = 100;
  // Column-major, 1-based, as the plug-ins take them.
  const double nodePot[nNodes * maxState] = {0.7, 0.4, 0.8,   // state 1 of nodes 1..3
                                             0.3, 0.6, 0.2};  // state 2
  const double edgePot[maxState * maxState * nEdges] = {2, 1, 1, 2, 2, 1, 1, 2};
  const std::int32_t edgeEnds[nEdges * 2] = {1, 2,   // first ends of edges 1, 2
                                             2, 3};  // second ends
  const std::int32_t nStates[nNodes] = {2, 2, 2};

  std::int32_t V[nNodes + 1] = {}, E[2 * nEdges] = {}, count[nNodes] = {};
  orvel::buildIncidence(edgeEnds, nEdges, nNodes, V, E, count);

  // The output and the scratch start zero-filled.
  double nodeBel[nNodes * maxState] = {}, belief[maxState * nNodes] = {};
  double oldMessages[maxState * 2 * nEdges] = {}, messages[maxState * 2 * nEdges] = {};
  double nodeProd[maxState] = {};
  orvel::loopyMaxProduct(nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges,
                         maxIter, nodeBel, belief, oldMessages, messages, nodeProd);

  for (std::int32_t n = 0; n < nNodes; ++n) {
    const double b1 = nodeBel[n], b2 = nodeBel[n + nNodes];  // row n of nNodes x maxState
    std::printf("node %d: belief %.4f %.4f -> state %d\n", n + 1, b1, b2, b2 > b1 ? 2 : 1);
  }
}
