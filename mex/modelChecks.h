#pragma once
// Checks of a model's arrays as a whole: the graph (edgeEnds, nStates, V, E)
// and the potential tables (the conditional model's are in
// mex/conditionalChecks.h). Each runs the argument checks it needs; the scans
// themselves are host-free, in core/checks.h.
#include <cstdint>

#include "mex/argumentChecks.h"
#include "mex/call.h"

namespace orvel::mex {

// nEdges: the rows of edgeEnds. An edgeEnds of exactly 2 rows and more than 2
// columns is most likely an edge list passed transposed: it is still read as
// two edges (valid input), with a warning Orvel:<plug-in>:edgeEndsTransposed.
std::int32_t edgeCount(const Call& call, int pos);

// edgeEnds holds nEdges x 2 end nodes, each in 1..nNodes.
void requireEndNodes(const Call& call, int pos, std::int32_t nEdges, std::int32_t nNodes);

// nStates holds nNodes counts, each in 1..maxState.
void requireStateCounts(const Call& call, int pos, std::int32_t nNodes, std::int32_t maxState);

// At least nNodes entries, entry n a state of node n: in lo..nStates(n), with
// nStates already checked. lo = 0 admits 0 as "no state" (a free node).
void requireNodeStates(const Call& call, int pos, const char* argName, std::int32_t nNodes,
                       const std::int32_t* nStates, std::int32_t lo, const char* mnemonic);

// V and E are exactly the incidence index of edgeEnds (already range-checked).
void requireIncidence(const Call& call, int posV, int posE, int posEdgeEnds,
                      std::int32_t nNodes, std::int32_t nEdges);

struct ModelSizes {
  std::int32_t nNodes, maxState, nEdges;
};

// The potential tables of a model: nodePot and edgePot real doubles, nNodes
// and maxState from nodePot (rows, columns), nEdges from edgeEnds (edgeCount);
// nodePot holds nNodes*maxState values and edgePot maxState*maxState*nEdges.
// When edgePot is short and its rows are not maxState, the message names
// nodePot's shape (a transposed nodePot reads its states as nodes).
ModelSizes requirePotentials(const Call& call, int posNodePot, int posEdgePot,
                             int posEdgeEnds);

// Checks of a decoder's model (the message-passing decoders): the potential
// tables, edgeEnds its end nodes, nStates its counts and V, E the incidence
// index.
ModelSizes requireDecoderModel(const Call& call, int posNodePot, int posEdgePot,
                               int posEdgeEnds, int posNStates, int posV, int posE);

// The tables of a two-label move (CutWeights, Cut): a node table of nNodes
// rows and at least 2 columns, an edge table of at least 4*nEdges values, both
// real doubles, and edgeEnds its end nodes. Returns {nNodes, 2, nEdges}.
ModelSizes requireMoveTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                             const char* edgeName, int posEdgeEnds);

}  // namespace orvel::mex
