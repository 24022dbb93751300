#include "mex/modelChecks.h"

#include <limits>

#include "core/checks.h"

namespace orvel::mex {

std::int32_t edgeCount(const Call& call, int pos) {
  const std::int32_t nEdges = rows(call, pos, "edgeEnds");
  const std::int32_t nCols = cols(call, pos, "edgeEnds");
  if (nEdges == 2 && nCols > 2)
    warn(call, "edgeEndsTransposed",
         "argument %d (edgeEnds) is 2 x %d: it is read as 2 edges, one per row, whose end nodes "
         "are in columns 1 and 2; if it holds %d edges, one per column, pass it transposed "
         "(nEdges x 2)",
         pos + 1, nCols, nCols);
  return nEdges;
}

void requireEndNodes(const Call& call, int pos, std::int32_t nEdges, std::int32_t nNodes) {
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
    if (values[n] < lo || values[n] > nStates[n])
      fail(call, mnemonic, "argument %d (%s): entry %td is %d, outside %d..nStates(%td) = %d..%d",
           pos + 1, argName, n + 1, values[n], lo, n + 1, lo, nStates[n]);
  }
}

void requireIncidence(const Call& call, int posV, int posE, int posEdgeEnds, std::int32_t nNodes,
                      std::int32_t nEdges) {
  requireElements(call, posV, "V", static_cast<Index>(nNodes) + 1, "nNodes+1");
  requireElements(call, posE, "E", 2 * static_cast<Index>(nEdges), "2*nEdges");
  const std::int32_t* V = int32Data(call, posV);
  const std::int32_t* E = int32Data(call, posE);
  const IncidenceFault f = checkIncidence(V, E, int32Data(call, posEdgeEnds), nNodes, nEdges);
  constexpr const char* hint = "build V and E from edgeEnds with Orvel_buildIncidence";
  switch (f.kind) {
    case IncidenceFault::none:
      return;
    case IncidenceFault::firstOffset:
      fail(call, "notIncidence", "argument %d (V): V(1) is %d, not 1; %s", posV + 1, V[0], hint);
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
  if (numel(call, posEdgePot) < needed) {
    // nodePot passed states x nodes makes maxState the node count, and edgePot
    // (states x states x nEdges) looks short: the fault is nodePot's shape.
    const std::int32_t edgeRows = rows(call, posEdgePot, "edgePot");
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
  if (nCols < 2)
    fail(call, "tooFewColumns", "argument %d (%s) has %d %s; it needs 2", posNode + 1, nodeName,
         nCols, plural(nCols, "column", "columns"));
  // A trailing zero dimension (nNodes x 2 x 0) leaves no elements.
  requireElements(call, posNode, nodeName, 2 * Index{nNodes}, "2*nNodes");
  requireElements(call, posEdge, edgeName, 4 * Index{nEdges}, "4*nEdges");
  requireEndNodes(call, posEdgeEnds, nEdges, nNodes);
  return {nNodes, 2, nEdges};
}

PairwiseModel requireDecoderModel(const Call& call, int posNodePot, int posEdgePot,
                                  int posEdgeEnds, int posNStates, int posV, int posE) {
  const ModelSizes m = requirePotentials(call, posNodePot, posEdgePot, posEdgeEnds);
  requireEndNodes(call, posEdgeEnds, m.nEdges, m.nNodes);
  requireStateCounts(call, posNStates, m.nNodes, m.maxState);
  requireIncidence(call, posV, posE, posEdgeEnds, m.nNodes, m.nEdges);
  return {doubleData(call, posNodePot), doubleData(call, posEdgePot),
          int32Data(call, posEdgeEnds), int32Data(call, posNStates), int32Data(call, posV),
          int32Data(call, posE), m.nNodes, m.maxState, m.nEdges};
}

std::int32_t requireStateCountsMax(const Call& call, int pos, std::int32_t nNodes) {
  requireElements(call, pos, "nStates", nNodes, "nNodes");
  const std::int32_t maxState = maxEntry(int32Data(call, pos), nNodes);
  requireRange(call, pos, "nStates", nNodes, 1, maxState, 0, "stateCountOutOfRange",
               "1..maxState");
  return maxState;
}

std::int32_t instanceIndex(const Call& call, int pos, std::int32_t nInstances) {
  const std::int32_t i = scalarInt(call, pos, "i");
  if (i < 1 || i > nInstances)
    fail(call, "instanceOutOfRange", "argument %d (i) is %d, outside 1..nInstances = 1..%d",
         pos + 1, i, nInstances);
  return i - 1;
}

namespace {

// Exactly nInstances rows.
void requireInstanceRows(const Call& call, int pos, const char* argName,
                         std::int32_t nInstances) {
  const std::int32_t r = rows(call, pos, argName);
  if (r != nInstances)
    fail(call, "instanceCountMismatch", "argument %d (%s) has %d %s, not nInstances = %d",
         pos + 1, argName, r, plural(r, "row", "rows"), nInstances);
}

// The largest parameter number a map may hold: numel of the parameter vector,
// capped at the largest int32 (a map entry can be no larger).
std::int32_t parameterLimit(const Call& call, int posParams) {
  const Index nParams = numel(call, posParams);
  return nParams < std::numeric_limits<std::int32_t>::max()
             ? static_cast<std::int32_t>(nParams)
             : std::numeric_limits<std::int32_t>::max();
}

// Entry k of the edge map (argument pos) is above numel of argument posParams.
[[noreturn]] void failEdgeMapEntry(const Call& call, int pos, Index k, std::int32_t nEdges,
                                   std::int32_t maxState, int posParams, const char* paramsName) {
  const Index M = nEdges, S = maxState;
  fail(call, "parameterOutOfRange",
       "argument %d (edgeMap): entry (%td,%td,%td,%td) is %d, above numel(%s) = %td", pos + 1,
       k % S + 1, k / S % S + 1, k / (S * S) % M + 1, k / (S * S * M) + 1, int32Data(call, pos)[k],
       paramsName, numel(call, posParams));
}

}  // namespace

void requireFeatures(const Call& call, int pos, const char* argName, std::int32_t nInstances,
                     std::int32_t nFeatures, std::int32_t count, const char* what) {
  requireInstanceRows(call, pos, argName, nInstances);
  requireElements(call, pos, argName, shapeElements({nInstances, nFeatures, count}), what);
}

void requireNodeMap(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                    std::int32_t maxState, std::int32_t nNodeFeatures, int posParams,
                    const char* paramsName) {
  requireElements(call, pos, "nodeMap", shapeElements({nNodes, maxState, nNodeFeatures}),
                  "nNodes*maxState*nNodeFeatures");
  const std::int32_t* map = int32Data(call, pos);
  const Index k = firstNodeMapAbove(map, nStates, nNodes, maxState, nNodeFeatures,
                                    parameterLimit(call, posParams));
  if (k < 0) return;
  const Index N = nNodes, S = maxState;
  fail(call, "parameterOutOfRange",
       "argument %d (nodeMap): entry (%td,%td,%td) is %d, above numel(%s) = %td", pos + 1,
       k % N + 1, k / N % S + 1, k / (N * S) + 1, map[k], paramsName, numel(call, posParams));
}

void requireEdgeMap(const Call& call, int pos, const std::int32_t* nStates,
                    const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t maxState,
                    std::int32_t nEdgeFeatures, int posParams, const char* paramsName) {
  requireElements(call, pos, "edgeMap",
                  shapeElements({maxState, maxState, nEdges, nEdgeFeatures}),
                  "maxState*maxState*nEdges*nEdgeFeatures");
  const Index k = firstEdgeMapAbove(int32Data(call, pos), nStates, edgeEnds, nEdges, maxState,
                                    nEdgeFeatures, parameterLimit(call, posParams));
  if (k >= 0) failEdgeMapEntry(call, pos, k, nEdges, maxState, posParams, paramsName);
}

void requireLabelShape(const Call& call, int pos, std::int32_t nNodes, std::int32_t nInstances) {
  requireInstanceRows(call, pos, "Y", nInstances);
  requireElements(call, pos, "Y", shapeElements({nInstances, nNodes}), "nInstances*nNodes");
}

void requireLabels(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                   std::int32_t nInstances, std::int32_t t) {
  requireLabelShape(call, pos, nNodes, nInstances);
  const std::int32_t* Y = int32Data(call, pos);
  for (Index n = 0; n < nNodes; ++n) {
    const std::int32_t y = Y[t + Index{nInstances} * n];
    if (y < 1 || y > nStates[n])
      fail(call, "labelOutOfRange",
           "argument %d (Y): entry (%d,%td) is %d, outside 1..nStates(%td) = 1..%d", pos + 1,
           t + 1, n + 1, y, n + 1, nStates[n]);
  }
}

ConditionalSizes requireConditionalModel(const Call& call, const ConditionalArgs& at,
                                         std::int32_t nNodes, std::int32_t nInstances) {
  requireRealDouble(call, at.nodeFeatures, "nodeFeatures");
  requireRealDouble(call, at.edgeFeatures, "edgeFeatures");
  ConditionalSizes z{nNodes, edgeCount(call, at.edgeEnds), 0, nInstances,
                     cols(call, at.nodeFeatures, "nodeFeatures"),
                     cols(call, at.edgeFeatures, "edgeFeatures"), 0};
  if (at.i >= 0) z.t = instanceIndex(call, at.i, nInstances);
  z.maxState = requireStateCountsMax(call, at.nStates, nNodes);
  requireEndNodes(call, at.edgeEnds, z.nEdges, nNodes);
  requireFeatures(call, at.nodeFeatures, "nodeFeatures", nInstances, z.nNodeFeatures, nNodes,
                  "nInstances*nNodeFeatures*nNodes");
  requireFeatures(call, at.edgeFeatures, "edgeFeatures", nInstances, z.nEdgeFeatures, z.nEdges,
                  "nInstances*nEdgeFeatures*nEdges");
  if (!at.scanMapEntries) {
    requireElements(call, at.nodeMap, "nodeMap",
                    shapeElements({nNodes, z.maxState, z.nNodeFeatures}),
                    "nNodes*maxState*nNodeFeatures");
    requireElements(call, at.edgeMap, "edgeMap",
                    shapeElements({z.maxState, z.maxState, z.nEdges, z.nEdgeFeatures}),
                    "maxState*maxState*nEdges*nEdgeFeatures");
    return z;
  }
  const std::int32_t* nStates = int32Data(call, at.nStates);
  requireNodeMap(call, at.nodeMap, nStates, nNodes, z.maxState, z.nNodeFeatures, at.weights,
                 at.weightsName);
  requireEdgeMap(call, at.edgeMap, nStates, int32Data(call, at.edgeEnds), z.nEdges, z.maxState,
                 z.nEdgeFeatures, at.weights, at.weightsName);
  return z;
}

void requireInstances(const Call& call, int pos, std::int32_t nInstances) {
  requireRange(call, pos, "instances", numel(call, pos), 1, nInstances, 0, "instanceOutOfRange",
               "1..nInstances");
}

void requirePseudoMaps(const Call& call, const ConditionalArgs& at, const ConditionalSizes& z,
                       int posY, std::int32_t t) {
  const std::int32_t* nStates = int32Data(call, at.nStates);
  requireNodeMap(call, at.nodeMap, nStates, z.nNodes, z.maxState, z.nNodeFeatures, at.weights,
                 at.weightsName);
  const Index k = firstPseudoEdgeMapAbove(
      int32Data(call, at.edgeMap), nStates, int32Data(call, at.edgeEnds), int32Data(call, posY) + t,
      z.nInstances, z.nEdges, z.maxState, z.nEdgeFeatures, parameterLimit(call, at.weights));
  if (k >= 0)
    failEdgeMapEntry(call, at.edgeMap, k, z.nEdges, z.maxState, at.weights, at.weightsName);
}

void failMapEntry(Call& call, int nMade, const ConditionalArgs& at, const ConditionalSizes& z,
                  const PseudoRows& read) {
  for (int k = 0; k < nMade && k < (call.nlhs > 1 ? call.nlhs : 1); ++k) {
    mxDestroyArray(call.plhs[k]);
    call.plhs[k] = nullptr;
  }
  finish(call);
  for (Index k = 0; k < read.count; ++k)
    requirePseudoMaps(call, at, z, read.posY, read.rows[k] - 1);
  const std::int32_t* nStates = int32Data(call, at.nStates);
  requireNodeMap(call, at.nodeMap, nStates, z.nNodes, z.maxState, z.nNodeFeatures, at.weights,
                 at.weightsName);
  requireEdgeMap(call, at.edgeMap, nStates, int32Data(call, at.edgeEnds), z.nEdges, z.maxState,
                 z.nEdgeFeatures, at.weights, at.weightsName);
  fail(call, "parameterOutOfRange", "a map entry is above numel(%s) = %td", at.weightsName,
       numel(call, at.weights));
}

void requireTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                   const char* edgeName, const ConditionalSizes& z) {
  requireRealDouble(call, posNode, nodeName);
  requireRealDouble(call, posEdge, edgeName);
  requireElements(call, posNode, nodeName, shapeElements({z.nNodes, z.maxState}),
                  "nNodes*maxState");
  requireElements(call, posEdge, edgeName, shapeElements({z.maxState, z.maxState, z.nEdges}),
                  "maxState*maxState*nEdges");
}

}  // namespace orvel::mex
