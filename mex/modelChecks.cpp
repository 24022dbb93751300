/*
 * Validates a model's arrays against each other before a kernel indexes with them. Sizes are read
 * from the array shapes first, then element counts are compared with those sizes, and only then
 * are the contents scanned, so that no scan runs past an array's end. The composite checks for
 * decoders and two-label moves chain the smaller ones in that order and return the sizes. A failed
 * check ends the call through fail, so each step may rely on those before it.
 */
#include "mex/modelChecks.h"

#include "core/checks.h"

namespace orvel::mex {

std::int32_t edgeCount(const Call& call, int pos) {
  const std::int32_t nEdges = rows(call, pos, "edgeEnds");
  const std::int32_t nCols = cols(call, pos, "edgeEnds");
  // A 2 x 5 array draws the warning and still counts as 2 edges. A 2 x 2 array could be meant
  // either way, so it passes silently.
  if (nEdges == 2 && nCols > 2)
    warn(call, "edgeEndsTransposed",
         "argument %d (edgeEnds) is 2 x %d: it is read as 2 edges, one per row, whose end nodes "
         "are in columns 1 and 2; if it holds %d edges, one per column, pass it transposed "
         "(nEdges x 2)",
         pos + 1, nCols, nCols);
  return nEdges;
}

void requireEndNodes(const Call& call, int pos, std::int32_t nEdges, std::int32_t nNodes) {
  // The count must be settled before the range scan, which reads 2*nEdges entries. The cast comes
  // before the doubling because 2*nEdges can exceed int32.
  requireElements(call, pos, "edgeEnds", 2 * static_cast<Index>(nEdges), "2*nEdges");
  requireRange(call, pos, "edgeEnds", 2 * static_cast<Index>(nEdges), 1, nNodes, nEdges,
               "nodeOutOfRange", "1..nNodes");
}

void requireStateCounts(const Call& call, int pos, std::int32_t nNodes, std::int32_t maxState) {
  requireElements(call, pos, "nStates", nNodes, "nNodes");
  requireRange(call, pos, "nStates", nNodes, 1, maxState, 0, "stateCountOutOfRange",
               "1..maxState");
}

void requireNodeStates(const Call& call, int pos, const char* argName, std::int32_t nNodes,
                       const std::int32_t* nStates, std::int32_t lo, const char* mnemonic) {
  requireElements(call, pos, argName, nNodes, "nNodes");
  const std::int32_t* values = int32Data(call, pos);
  for (Index n = 0; n < nNodes; ++n) {
    // The upper bound changes from node to node, so one fixed range cannot serve. With lo = 0 and
    // nStates(n) = 3, the values 0 to 3 pass and 4 is refused.
    if (values[n] < lo || values[n] > nStates[n])
      fail(call, mnemonic, "argument %d (%s): entry %td is %d, outside %d..nStates(%td) = %d..%d",
           pos + 1, argName, n + 1, values[n], lo, n + 1, lo, nStates[n]);
  }
}

void requireIncidence(const Call& call, int posV, int posE, int posEdgeEnds, std::int32_t nNodes,
                      std::int32_t nEdges) {
  // Node n's edges are entries V(n) to V(n+1)-1 of E, hence the extra offset, and each edge is
  // listed at both its ends. Edges 1-2 and 2-3 over three nodes give V = 1, 2, 4, 5 and E = 1, 1,
  // 2, 2.
  requireElements(call, posV, "V", static_cast<Index>(nNodes) + 1, "nNodes+1");
  requireElements(call, posE, "E", 2 * static_cast<Index>(nEdges), "2*nEdges");
  const std::int32_t* V = int32Data(call, posV);
  const std::int32_t* E = int32Data(call, posE);
  const IncidenceFault f = checkIncidence(V, E, int32Data(call, posEdgeEnds), nNodes, nEdges);
  constexpr const char* hint = "build V and E from edgeEnds with Orvel_buildIncidence";
  // No case needs a break, since fail does not return. The positions and nodes in f are 0-based
  // and gain 1 in the messages.
  switch (f.kind) {
    case IncidenceFault::none:
      return;
    case IncidenceFault::firstOffset:
      fail(call, "notIncidence", "argument %d (V): V(1) is %d, not 1; %s", posV + 1, V[0], hint);
    // Here f.position is at least 1, and printed unshifted it is the 1-based number of the
    // preceding offset: position 2 reports V(3) against V(2).
    case IncidenceFault::offsetOrder:
      fail(call, "notIncidence",
           "argument %d (V): V(%td) is %d, outside V(%td) = %d..2*nEdges+1 = %td; %s", posV + 1,
           f.position + 1, V[f.position], f.position, V[f.position - 1],
           2 * static_cast<Index>(nEdges) + 1, hint);
    case IncidenceFault::lastOffset:
      fail(call, "notIncidence", "argument %d (V): V(nNodes+1) is %d, not 2*nEdges+1 = %td; %s",
           posV + 1, V[nNodes], 2 * static_cast<Index>(nEdges) + 1, hint);
    case IncidenceFault::edgeOutOfRange:
      fail(call, "notIncidence", "argument %d (E): entry %td is %d, outside 1..nEdges = 1..%d; %s",
           posE + 1, f.position + 1, E[f.position], nEdges, hint);
    case IncidenceFault::notAtNode:
      fail(call, "notIncidence",
           "argument %d (E): entry %td is edge %d, which does not end at node %d; %s", posE + 1,
           f.position + 1, E[f.position], f.node + 1, hint);
    case IncidenceFault::notAscending:
      fail(call, "notIncidence",
           "argument %d (E): entry %td is %d, below the entry before it in node %d's group; %s",
           posE + 1, f.position + 1, E[f.position], f.node + 1, hint);
    case IncidenceFault::repeated:
      fail(call, "notIncidence",
           "argument %d (E): entry %td repeats edge %d in node %d's group; %s", posE + 1,
           f.position + 1, E[f.position], f.node + 1, hint);
  }
}

ModelSizes requirePotentials(const Call& call, int posNodePot, int posEdgePot,
                             int posEdgeEnds) {
  requireRealDouble(call, posNodePot, "nodePot");
  requireRealDouble(call, posEdgePot, "edgePot");
  const ModelSizes m{rows(call, posNodePot, "nodePot"), cols(call, posNodePot, "nodePot"),
                     edgeCount(call, posEdgeEnds)};
  // A trailing zero dimension (nNodes x maxState x 0) leaves no elements.
  requireElements(call, posNodePot, "nodePot", Index{m.nNodes} * m.maxState, "nNodes*maxState");
  const Index needed = shapeElements({m.maxState, m.maxState, m.nEdges});
  // Tested ahead of the general count check below, which would otherwise blame edgePot for a fault
  // in nodePot.
  if (numel(call, posEdgePot) < needed) {
    // nodePot passed states x nodes makes maxState the node count, and edgePot
    // (states x states x nEdges) looks short: the fault is nodePot's shape.
    const std::int32_t edgeRows = rows(call, posEdgePot, "edgePot");
    // Take 5 nodes, 3 states and 4 edges with nodePot passed 3 x 5: maxState reads as 5 and nNodes
    // as 3, so edgePot's 36 values fall short of 100, while its 3 rows match nNodes and give the
    // transposition away.
    if (edgeRows != m.maxState && edgeRows == m.nNodes)
      fail(call, "nodePotTransposed",
           "argument %d (nodePot) is %d x %d, so maxState is %d, but argument %d (edgePot) has "
           "%d %s: nodePot must be nNodes x maxState, one row per node; it looks transposed",
           posNodePot + 1, m.nNodes, m.maxState, m.maxState, posEdgePot + 1, edgeRows,
           plural(edgeRows, "row", "rows"));
  }
  requireElements(call, posEdgePot, "edgePot", needed, "maxState*maxState*nEdges");
  return m;
}

ModelSizes requireMoveTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                             const char* edgeName, int posEdgeEnds) {
  requireRealDouble(call, posNode, nodeName);
  requireRealDouble(call, posEdge, edgeName);
  const std::int32_t nNodes = rows(call, posNode, nodeName);
  const std::int32_t nEdges = edgeCount(call, posEdgeEnds);
  const std::int32_t nCols = cols(call, posNode, nodeName);
  // Extra columns are accepted: storage is by column, so the first two fill the first 2*nNodes
  // values.
  if (nCols < 2)
    fail(call, "tooFewColumns", "argument %d (%s) has %d %s; it needs 2", posNode + 1, nodeName,
         nCols, plural(nCols, "column", "columns"));
  // A trailing zero dimension (nNodes x 2 x 0) leaves no elements.
  requireElements(call, posNode, nodeName, 2 * Index{nNodes}, "2*nNodes");
  requireElements(call, posEdge, edgeName, 4 * Index{nEdges}, "4*nEdges");
  requireEndNodes(call, posEdgeEnds, nEdges, nNodes);
  return {nNodes, 2, nEdges};
}

// The potentials go first because they supply the sizes for the rest. The end nodes must be in
// range before requireIncidence compares V and E with them.
ModelSizes requireDecoderModel(const Call& call, int posNodePot, int posEdgePot,
                               int posEdgeEnds, int posNStates, int posV, int posE) {
  const ModelSizes m = requirePotentials(call, posNodePot, posEdgePot, posEdgeEnds);
  requireEndNodes(call, posEdgeEnds, m.nEdges, m.nNodes);
  requireStateCounts(call, posNStates, m.nNodes, m.maxState);
  requireIncidence(call, posV, posE, posEdgeEnds, m.nNodes, m.nEdges);
  return m;
}

}  // namespace orvel::mex
