#pragma once
// Checks of a model's arrays as a whole: the graph (edgeEnds, nStates, V, E),
// the potential tables, and the conditional model's features, maps and
// labels. Each runs the argument checks it needs; the scans themselves are
// host-free, in core/checks.h.
#include <cstdint>

#include "kernels/graph/pairwiseModel.h"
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
// index. Returns the checked model, its arrays those of the call.
PairwiseModel requireDecoderModel(const Call& call, int posNodePot, int posEdgePot,
                               int posEdgeEnds, int posNStates, int posV, int posE);

// The tables of a two-label move (CutWeights, Cut): a node table of nNodes
// rows and at least 2 columns, an edge table of at least 4*nEdges values, both
// real doubles, and edgeEnds its end nodes. Returns {nNodes, 2, nEdges}.
ModelSizes requireMoveTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                             const char* edgeName, int posEdgeEnds);

// Checks of the conditional model's arrays (featurePots, LossGrad, PseudoLoss).

// nStates holds nNodes counts, each at least 1; returns maxState, their
// largest entry (0 when nNodes is 0), as the conditional kernels take it.
std::int32_t requireStateCountsMax(const Call& call, int pos, std::int32_t nNodes);

// The instance number i (scalarInt) in 1..nInstances; returns t = i - 1.
std::int32_t instanceIndex(const Call& call, int pos, std::int32_t nInstances);

// A feature array nInstances x nFeatures x count: exactly nInstances rows and
// at least the elements of that shape, which `what` names, e.g.
// "nInstances*nNodeFeatures*nNodes".
void requireFeatures(const Call& call, int pos, const char* argName, std::int32_t nInstances,
                     std::int32_t nFeatures, std::int32_t count, const char* what);

// nodeMap holds nNodes x maxState x nNodeFeatures entries, and every entry of
// an existing state (s < nStates(n)) is at most numel of argument posParams.
void requireNodeMap(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                    std::int32_t maxState, std::int32_t nNodeFeatures, int posParams,
                    const char* paramsName);

// edgeMap holds maxState x maxState x nEdges x nEdgeFeatures entries, and every
// entry of existing states of the edge's ends is at most numel of argument
// posParams. edgeEnds must already be range-checked.
void requireEdgeMap(const Call& call, int pos, const std::int32_t* nStates,
                    const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t maxState,
                    std::int32_t nEdgeFeatures, int posParams, const char* paramsName);

// Y has exactly nInstances rows and at least nNodes columns.
void requireLabelShape(const Call& call, int pos, std::int32_t nNodes, std::int32_t nInstances);

// Y has that shape, and every label of row t lies in 1..nStates(n).
void requireLabels(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                   std::int32_t nInstances, std::int32_t t);

// Checks of the conditional model's arrays, shared by the three conditional
// plug-ins: real double features with nInstances rows, instance number,
// state counts (maxState = their largest), end nodes, and both maps, whose
// entries read must name an element of the `weights` argument (params or
// grad). nNodes and nInstances come from the argument each plug-in takes
// them from.
struct ConditionalArgs {
  int nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, i, weights;
  const char* weightsName;
  // false: only the maps' sizes are checked here; the kernel checks the
  // entries as it reads them, and failMapEntry reports a fault it finds.
  bool scanMapEntries = true;
};
struct ConditionalSizes {
  std::int32_t nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures, t;
};
ConditionalSizes requireConditionalModel(const Call& call, const ConditionalArgs& at,
                                         std::int32_t nNodes, std::int32_t nInstances);

// Checks fused with a kernel's reads (ConditionalArgs::scanMapEntries false).
// i < 0 in ConditionalArgs: the plug-in takes no instance number; an
// instance list is checked with requireInstances instead.

// Every one of the entries of argument pos (int32) in 1..nInstances.
void requireInstances(const Call& call, int pos, std::int32_t nInstances);

// The map entries the pseudo-likelihood of instance t reads name an element
// of `weights`: every node entry of an existing state, and of the edge map
// only the entries at the labels' rows and columns (firstPseudoEdgeMapAbove).
// Y (argument posY) must already be checked.
void requirePseudoMaps(const Call& call, const ConditionalArgs& at, const ConditionalSizes& z,
                       int posY, std::int32_t t);

// The instances (1-based rows of Y, argument posY) whose pseudo-likelihood a
// kernel read; none for a kernel that reads every existing entry.
struct PseudoRows {
  int posY = -1;
  const std::int32_t* rows = nullptr;
  Index count = 0;
};

// A kernel reported a map entry above numel(weights): releases the first
// nMade outputs (those made so far) and the scratch, and raises
// parameterOutOfRange at the first such entry among those the kernel read
// (the pseudo-likelihood's of `read`, else any existing state's).
[[noreturn]] void failMapEntry(Call& call, int nMade, const ConditionalArgs& at,
                               const ConditionalSizes& z, const PseudoRows& read = {});

// A node table (nNodes x maxState) and an edge table (maxState x maxState x
// nEdges) of the conditional model's sizes, both real doubles: the beliefs of
// LossGrad, the potentials of PseudoLoss.
void requireTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                   const char* edgeName, const ConditionalSizes& z);

}  // namespace orvel::mex
