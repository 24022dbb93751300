#pragma once
// The gateway pattern, written once for every plug-in. A gateway runs:
//   begin (argument and output counts) -> requireInt32 (the class check with
//   the plug-in's fixed message) -> sizes and the checks below -> outputs ->
//   scratch -> kernel -> finish.
// Every check runs before any output or scratch exists and before any argument
// is written, so a refused call leaves nothing behind. Errors added by Orvel
// carry the identifier Orvel:<plug-in>:<mnemonic> and say which argument,
// which entry and which range. Nothing here throws: the host's error call ends
// the call, and no C++ exception may leave mexFunction.
//
// Argument positions are 0-based in code and reported 1-based.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/arrays.h"
#include "mex/host.h"

namespace orvel::mex {

constexpr int maxHeld = 8;

struct Call {
  const char* name;  // plug-in name after "Orvel_", as in the error identifiers
  int nlhs;
  mxArray** plhs;
  int nrhs;
  const mxArray** prhs;
  int nOutputs;                // outputs the plug-in fills
  mxArray* dropped[maxHeld];   // filled outputs the caller did not ask for
  int nDropped;
  void* scratch[maxHeld];      // mxCalloc blocks freed by finish
  int nScratch;
};

// Starts a call: refuses fewer than nArgs arguments and more than nOutputs
// outputs. In-place plug-ins count their functional-form outputs.
Call begin(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
           int nArgs, int nOutputs);

// Raises Orvel:<name>:<mnemonic> with a printf-style message.
[[noreturn]] void fail(const Call& call, const char* mnemonic, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The class check: each position in order must be int32; the first that is not
// ends the call with the plug-in's one fixed message through mexErrMsgTxt.
void requireInt32(const Call& call, std::initializer_list<int> positions, const char* message);

// Real, non-sparse double.
void requireRealDouble(const Call& call, int pos, const char* argName);

// Dimension k (0 rows, 1 columns, ...) narrowed to a 32-bit signed size;
// a dimension above 2^31-1 is refused, never truncated.
std::int32_t dim(const Call& call, int pos, int k, const char* argName);
inline std::int32_t rows(const Call& call, int pos, const char* argName) {
  return dim(call, pos, 0, argName);
}
inline std::int32_t cols(const Call& call, int pos, const char* argName) {
  return dim(call, pos, 1, argName);
}

Index numel(const Call& call, int pos);

// At least `needed` elements; `what` says how the need is formed, e.g.
// "maxState*maxState*nEdges".
void requireElements(const Call& call, int pos, const char* argName, Index needed,
                     const char* what);

// Element count of a shape; a product past the largest offset saturates (no
// array can hold that many elements, so requireElements refuses it rather
// than see a wrapped count).
Index shapeElements(std::initializer_list<Index> extents);

// A non-empty scalar integer argument read with mxGetScalar, truncated.
std::int32_t scalarInt(const Call& call, int pos, const char* argName);

// A 0-based state index (s, s1, s2 of the move plug-ins): scalarInt, then
// in 0..maxState-1.
std::int32_t scalarStateIndex(const Call& call, int pos, const char* argName,
                              std::int32_t maxState);

// Every one of the first `count` entries lies in lo..hi. `rowsPerColumn` > 0
// reports entries as (row, column) of a matrix with that many rows, 0 as a
// linear index; `range` names the bounds, e.g. "1..nNodes".
void requireRange(const Call& call, int pos, const char* argName, Index count,
                  std::int32_t lo, std::int32_t hi, std::int32_t rowsPerColumn,
                  const char* mnemonic, const char* range);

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

inline const double* doubleData(const Call& call, int pos) { return mxGetPr(call.prhs[pos]); }
inline const std::int32_t* int32Data(const Call& call, int pos) {
  return static_cast<const std::int32_t*>(mxGetData(call.prhs[pos]));
}

// Outputs: output k goes to the caller when k < max(nlhs, 1); otherwise it is
// still made (the kernel fills it) and released by finish.
double* createDouble(Call& call, int k, Index nRows, Index nCols);
double* createDouble3(Call& call, int k, Index d0, Index d1, Index d2);
std::int32_t* createInt32(Call& call, int k, Index nRows, Index nCols);

// The array an in-place plug-in writes argument `pos` into. With no output
// asked for, that is the argument's own data, as designed; when the caller
// asks for outputs, it is a copy returned as output k, and the argument stays
// untouched (an in-place write also reaches every variable sharing the data).
double* writableDouble(Call& call, int pos, int k);

// Zero-filled scratch from the host allocator, freed by finish.
void* scratchBlock(Call& call, Index count, std::size_t size);
template <class T>
T* scratch(Call& call, Index count) {
  return static_cast<T*>(scratchBlock(call, count, sizeof(T)));
}

// Frees the scratch and releases the outputs nobody asked for.
void finish(Call& call);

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

// Y has exactly nInstances rows and at least nNodes columns, and every label of
// row t lies in 1..nStates(n).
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

// A kernel reported a map entry above numel(weights): releases the first
// nMade outputs (those made so far) and the scratch, and raises
// parameterOutOfRange at the first such entry of the maps (an existing
// state's).
[[noreturn]] void failMapEntry(Call& call, int nMade, const ConditionalArgs& at,
                               const ConditionalSizes& z);

// Checks of a decoder's model (the message-passing decoders).

struct ModelSizes {
  std::int32_t nNodes, maxState, nEdges;
};

// nodePot and edgePot real doubles, sizes from nodePot (nNodes x maxState) and
// edgeEnds (nEdges rows); edgePot holds maxState*maxState*nEdges values,
// edgeEnds its end nodes, nStates its counts and V, E the incidence index.
ModelSizes requireDecoderModel(const Call& call, int posNodePot, int posEdgePot,
                               int posEdgeEnds, int posNStates, int posV, int posE);

// A sweep limit: non-empty; its first element, read through the data pointer.
std::int32_t sweepLimit(const Call& call, int pos, const char* argName);

// A real double argument of at least `count` entries (`what` names the count,
// e.g. "nEdges"), each greater than 0; NaN fails.
void requirePositive(const Call& call, int pos, const char* argName, Index count,
                     const char* what);

}  // namespace orvel::mex
