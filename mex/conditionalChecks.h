#pragma once
// Checks of the conditional model's arrays (the Orvel_Cond_* plug-ins): the
// features, the maps, the state counts, the labels and instance numbers.
// requireConditionalModel checks a model once and returns its view, which
// the gateway hands to the kernel; the scans themselves are host-free, in
// core/checks.h.
#include <cstdint>

#include "kernels/conditional/conditionalModel.h"
#include "mex/argumentChecks.h"
#include "mex/call.h"
#include "mex/modelChecks.h"

namespace orvel::mex {

// nStates holds nNodes counts, each at least 1; returns maxState, their
// largest entry (0 when nNodes is 0), as the conditional kernels take it.
std::int32_t requireStateCountsMax(const Call& call, int pos, std::int32_t nNodes);

// The instance number i (scalarInt) in 1..nInstances; returns i - 1.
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

// Y has that shape, and every label of row i (0-based) lies in 1..nStates(n).
void requireLabels(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                   std::int32_t nInstances, std::int32_t i);

// The positions of a conditional model's arguments, shared by the conditional
// plug-ins: real double features with nInstances rows, instance number,
// state counts (maxState = their largest), end nodes, both maps, whose
// entries read must name an element of the `weights` argument (params, grad
// or counts), and where the plug-in takes them the incidence index V, E.
struct ConditionalArgs {
  int nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, i, weights;
  const char* weightsName;
  // false: only the maps' sizes are checked here; the kernel checks the
  // entries as it reads them, and failMapEntry reports a fault it finds.
  bool scanMapEntries = true;
  int V = -1, E = -1;  // -1: the plug-in takes no incidence index
};

// Checks the model's arguments in the order above, the incidence index last,
// and returns their view (V and E null where the plug-in takes none). nNodes
// and nInstances come from the argument each plug-in takes them from.
// i < 0 in ConditionalArgs: the plug-in takes no instance number; else
// *instance is set to the 0-based instance (an instance list is checked with
// requireInstances instead).
ConditionalModel requireConditionalModel(const Call& call, const ConditionalArgs& at,
                                         std::int32_t nNodes, std::int32_t nInstances,
                                         std::int32_t* instance = nullptr);

// Checks fused with a kernel's reads (ConditionalArgs::scanMapEntries false).

// Every one of the entries of argument pos (int32) in 1..nInstances.
void requireInstances(const Call& call, int pos, std::int32_t nInstances);

// The map entries the pseudo-likelihood of instance i (0-based) reads name an
// element of `weights`: every node entry of an existing state, and of the
// edge map only the entries at the labels' rows and columns
// (firstPseudoEdgeMapAbove). Y (argument posY) must already be checked.
void requirePseudoMaps(const Call& call, const ConditionalArgs& at, const ConditionalModel& m,
                       int posY, std::int32_t i);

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
                               const ConditionalModel& m, const PseudoRows& read = {});

// A node table (nNodes x maxState) and an edge table (maxState x maxState x
// nEdges) of the conditional model's sizes, both real doubles: the beliefs of
// LossGrad, the potentials of PseudoLoss.
void requireTables(const Call& call, int posNode, const char* nodeName, int posEdge,
                   const char* edgeName, const ConditionalModel& m);

}  // namespace orvel::mex
