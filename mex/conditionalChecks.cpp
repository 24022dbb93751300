/*
 * Validates the arrays of a conditional model before a kernel reads them and stops the call with
 * an error naming the argument at fault. requireConditionalModel works from sizes to contents,
 * because later checks index with counts and values that earlier ones have proved, and gathers the
 * counts and data pointers in one view. Arrays are column-major, so a map scan yields a flat
 * 0-based position, which is turned into 1-based subscripts only for the message. When a kernel
 * tests map entries itself, failMapEntry releases what the call made and repeats the scans to find
 * the entry to report.
 */
#include "mex/conditionalChecks.h"

#include <limits>

#include "core/checks.h"

namespace orvel::mex {

std::int32_t requireStateCountsMax(const Call& call, int pos, std::int32_t nNodes) {
  requireElements(call, pos, "nStates", nNodes, "nNodes");
  const std::int32_t maxState = maxEntry(int32Data(call, pos), nNodes);
  // The upper limit is the array's own largest entry, so only an entry below 1 can fail: {2,0,3}
  // is held to 1..3 and refused for the 0, while {2,4,3} passes and returns 4.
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
  // The match must be exact because the row count is the stride between columns. With 6 rows where
  // nInstances is 5, element (1,2) sits at offset 6, but a read with stride 5 would fetch offset
  // 5, which is row 6 of column 1.
  const std::int32_t r = rows(call, pos, argName);
  if (r != nInstances)
    fail(call, "instanceCountMismatch", "argument %d (%s) has %d %s, not nInstances = %d",
         pos + 1, argName, r, plural(r, "row", "rows"), nInstances);
}

// The largest parameter number a map may hold: numel of the parameter vector,
// capped at the largest int32 (a map entry can be no larger).
std::int32_t parameterLimit(const Call& call, int posParams) {
  // The comparison is made in Index, before narrowing, so a vector of 3e9 elements gives
  // 2147483647 instead of a wrapped value.
  const Index nParams = numel(call, posParams);
  return nParams < std::numeric_limits<std::int32_t>::max()
             ? static_cast<std::int32_t>(nParams)
             : std::numeric_limits<std::int32_t>::max();
}

// Entry k of the edge map (argument pos) is above numel of argument posParams.
[[noreturn]] void failEdgeMapEntry(const Call& call, int pos, Index k, std::int32_t nEdges,
                                   std::int32_t maxState, int posParams, const char* paramsName) {
  // The products are formed in Index so that large maps do not overflow int32. With maxState 3 and
  // nEdges 2, slice is 9 and k = 23 becomes entry (3,2,1,2), since 2 + 3*1 + 9*0 + 18*1 = 23.
  const Index states = maxState, slice = states * states;
  fail(call, "parameterOutOfRange",
       "argument %d (edgeMap): entry (%td,%td,%td,%td) is %d, above numel(%s) = %td", pos + 1,
       k % states + 1, k / states % states + 1, k / slice % nEdges + 1, k / (slice * nEdges) + 1,
       int32Data(call, pos)[k],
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
  // The size check has to come first, as the scan walks the map by its full shape. A negative k
  // means that no tested entry is above the limit.
  const Index k = firstNodeMapAbove(map, nStates, nNodes, maxState, nNodeFeatures,
                                    parameterLimit(call, posParams));
  if (k < 0) return;
  // Inverts the column-major position: with 4 nodes and maxState 3, column is 12 and k = 17 is
  // entry (2,2,2), since 1 + 4*1 + 12*1 = 17.
  const Index nodes = nNodes, column = nodes * maxState;
  fail(call, "parameterOutOfRange",
       "argument %d (nodeMap): entry (%td,%td,%td) is %d, above numel(%s) = %td", pos + 1,
       k % nodes + 1, k / nodes % maxState + 1, k / column + 1, map[k], paramsName,
       numel(call, posParams));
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
                   std::int32_t nInstances, std::int32_t i) {
  requireLabelShape(call, pos, nNodes, nInstances);
  const std::int32_t* Y = int32Data(call, pos);
  for (Index n = 0; n < nNodes; ++n) {
    // Consecutive nodes of one instance lie nInstances apart: with 5 instances, i = 2 and n = 3
    // this reads Y[17]. Only row i is tested, so a caller that uses several instances needs one
    // call for each.
    const std::int32_t y = Y[i + Index{nInstances} * n];
    if (y < 1 || y > nStates[n])
      fail(call, "labelOutOfRange",
           "argument %d (Y): entry (%d,%td) is %d, outside 1..nStates(%td) = 1..%d", pos + 1,
           i + 1, n + 1, y, n + 1, nStates[n]);
  }
}

ConditionalModel requireConditionalModel(const Call& call, const ConditionalArgs& at,
                                         std::int32_t nNodes, std::int32_t nInstances,
                                         std::int32_t* instance) {
  requireRealDouble(call, at.nodeFeatures, "nodeFeatures");
  requireRealDouble(call, at.edgeFeatures, "edgeFeatures");
  ConditionalModel m{};
  m.nNodes = nNodes;
  m.nEdges = edgeCount(call, at.edgeEnds);
  m.nInstances = nInstances;
  m.nNodeFeatures = cols(call, at.nodeFeatures, "nodeFeatures");
  m.nEdgeFeatures = cols(call, at.edgeFeatures, "edgeFeatures");
  if (at.i >= 0) {
    // The number is checked even when the caller passes no place to store it.
    const std::int32_t i = instanceIndex(call, at.i, nInstances);
    if (instance != nullptr) *instance = i;
  }
  // maxState comes from the state counts, not from the shape of a map, so it must be known before
  // either map's size can be checked.
  m.maxState = requireStateCountsMax(call, at.nStates, nNodes);
  // Must precede requireEdgeMap, whose scan uses the end nodes to look up state counts.
  requireEndNodes(call, at.edgeEnds, m.nEdges, nNodes);
  requireFeatures(call, at.nodeFeatures, "nodeFeatures", nInstances, m.nNodeFeatures, nNodes,
                  "nInstances*nNodeFeatures*nNodes");
  requireFeatures(call, at.edgeFeatures, "edgeFeatures", nInstances, m.nEdgeFeatures, m.nEdges,
                  "nInstances*nEdgeFeatures*nEdges");
  m.nodeFeatures = doubleData(call, at.nodeFeatures);
  m.edgeFeatures = doubleData(call, at.edgeFeatures);
  // Only the addresses of the maps are taken here; their sizes are checked further down, before
  // this function lets anything read an entry.
  m.nodeMap = int32Data(call, at.nodeMap);
  m.edgeMap = int32Data(call, at.edgeMap);
  m.nStates = int32Data(call, at.nStates);
  m.edgeEnds = int32Data(call, at.edgeEnds);
  if (at.scanMapEntries) {
    requireNodeMap(call, at.nodeMap, m.nStates, nNodes, m.maxState, m.nNodeFeatures, at.weights,
                   at.weightsName);
    requireEdgeMap(call, at.edgeMap, m.nStates, m.edgeEnds, m.nEdges, m.maxState,
                   m.nEdgeFeatures, at.weights, at.weightsName);
  } else {
    // The sizes are needed in this branch too: a kernel can test an entry as it reads it only if
    // the entry exists.
    requireElements(call, at.nodeMap, "nodeMap",
                    shapeElements({nNodes, m.maxState, m.nNodeFeatures}),
                    "nNodes*maxState*nNodeFeatures");
    requireElements(call, at.edgeMap, "edgeMap",
                    shapeElements({m.maxState, m.maxState, m.nEdges, m.nEdgeFeatures}),
                    "maxState*maxState*nEdges*nEdgeFeatures");
  }
  if (at.V >= 0) {
    requireIncidence(call, at.V, at.E, at.edgeEnds, nNodes, m.nEdges);
    m.V = int32Data(call, at.V);
    m.E = int32Data(call, at.E);
  }
  return m;
}

void requireInstances(const Call& call, int pos, std::int32_t nInstances) {
  // The count is the argument's own numel, so the list may have any length or shape.
  requireRange(call, pos, "instances", numel(call, pos), 1, nInstances, 0, "instanceOutOfRange",
               "1..nInstances");
}

void requirePseudoMaps(const Call& call, const ConditionalArgs& at, const ConditionalModel& m,
                       int posY, std::int32_t i) {
  requireNodeMap(call, at.nodeMap, m.nStates, m.nNodes, m.maxState, m.nNodeFeatures, at.weights,
                 at.weightsName);
  // Y + i is the label of the first node in row i, and nInstances is the step to the next node's
  // label: with i = 2 and 5 instances the labels are at 2, 7, 12 and so on. The result is a
  // position in the whole edge map, so failEdgeMapEntry can decode it as usual.
  const Index k = firstPseudoEdgeMapAbove(
      m.edgeMap, m.nStates, m.edgeEnds, int32Data(call, posY) + i, m.nInstances, m.nEdges,
      m.maxState, m.nEdgeFeatures, parameterLimit(call, at.weights));
  if (k >= 0)
    failEdgeMapEntry(call, at.edgeMap, k, m.nEdges, m.maxState, at.weights, at.weightsName);
}

void failMapEntry(Call& call, int nMade, const ConditionalArgs& at, const ConditionalModel& m,
                  const PseudoRows& read) {
  // Outputs past max(nlhs, 1) are held in call.dropped and left to finish. With nMade 4 and nlhs 2
  // the loop destroys outputs 0 and 1; with nlhs 0 it still destroys output 0.
  for (int k = 0; k < nMade && k < (call.nlhs > 1 ? call.nlhs : 1); ++k) {
    mxDestroyArray(call.plhs[k]);
    call.plhs[k] = nullptr;
  }
  // The release has to happen before the scans, because the one that finds the entry does not
  // return. The scans read only arguments, which are not released here.
  finish(call);
  // Rows are 1-based, hence the - 1. They are tried in list order, so the first listed instance
  // with a fault is the one reported; an empty list goes straight to the full scans.
  for (Index k = 0; k < read.count; ++k)
    requirePseudoMaps(call, at, m, read.posY, read.rows[k] - 1);
  requireNodeMap(call, at.nodeMap, m.nStates, m.nNodes, m.maxState, m.nNodeFeatures, at.weights,
                 at.weightsName);
  requireEdgeMap(call, at.edgeMap, m.nStates, m.edgeEnds, m.nEdges, m.maxState, m.nEdgeFeatures,
                 at.weights, at.weightsName);
  // Reached only if the scans above find nothing. The function is declared noreturn, so it must
  // still raise an error, here without naming an entry.
  fail(call, "parameterOutOfRange", "a map entry is above numel(%s) = %td", at.weightsName,
       numel(call, at.weights));
}

void requireTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                   const char* edgeName, const ConditionalModel& m) {
  // The class checks come before the sizes, which are taken from m; the model must therefore have
  // been through requireConditionalModel.
  requireRealDouble(call, posNode, nodeName);
  requireRealDouble(call, posEdge, edgeName);
  requireElements(call, posNode, nodeName, shapeElements({m.nNodes, m.maxState}),
                  "nNodes*maxState");
  requireElements(call, posEdge, edgeName, shapeElements({m.maxState, m.maxState, m.nEdges}),
                  "maxState*maxState*nEdges");
}

}  // namespace orvel::mex
