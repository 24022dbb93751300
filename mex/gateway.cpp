/*
 * Takes a plug-in call from raw host arguments to finished outputs: it checks counts, classes,
 * sizes and entry ranges, then hands out result arrays and scratch memory and releases what the
 * host will not collect. The Call built by begin links the steps, holding the argument lists and
 * the records that finish empties. Checks build on one another: sizes read from one array bound
 * the next, so element counts are confirmed before entries are read, and node numbers before they
 * index nStates. A failed check ends the call, so code after it may rely on what was checked.
 */
#include "mex/gateway.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/checks.h"

namespace orvel::mex {
namespace {

// dim compares in the wider Index type against this limit, so its later narrowing to int32 cannot
// change a size.
constexpr Index largestSize = std::numeric_limits<std::int32_t>::max();

// Stores result k where the host collects it, or on the dropped list when the caller did not ask
// for it. Slot 0 is kept even with nlhs = 0, because the host may still show it as ans. With nlhs
// = 1, array 0 goes to plhs[0] and array 1 to dropped; both are returned, so a kernel can fill
// either one without caring which.
mxArray* place(Call& call, int k, mxArray* array) {
  const int kept = call.nlhs > 1 ? call.nlhs : 1;
  if (k < kept) {
    call.plhs[k] = array;
  } else {
    call.dropped[call.nDropped++] = array;
  }
  return array;
}

}  // namespace

// The argument count is settled first because later checks index prhs by position without
// consulting nrhs. Surplus arguments are accepted, surplus outputs are refused.
Call begin(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
           int nArgs, int nOutputs) {
  // Built before the counts are tested, since fail takes the plug-in's name from it.
  Call call{name, nlhs, plhs, nrhs, prhs, nOutputs, {}, 0, {}, 0};
  if (nrhs < nArgs)
    fail(call, "tooFewArguments", "takes %d arguments; it was called with %d",
         nArgs, nrhs);
  if (nlhs > nOutputs)
    fail(call, "tooManyOutputs", "gives at most %d outputs; %d were asked for",
         nOutputs, nlhs);
  return call;
}

// Builds identifier and text in fixed buffers on the stack, so nothing has to be freed when the
// host's error call leaves the function. Overlong text is cut at the buffer's end.
void fail(const Call& call, const char* mnemonic, const char* format, ...) {
  char id[128];
  std::snprintf(id, sizeof id, "Orvel:%s:%s", call.name, mnemonic);
  char text[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  // Must come before the error call, after which no cleanup here would run.
  va_end(args);
  // The finished text is passed as an argument to "%s", so a percent sign inside it is not taken
  // for a conversion.
  mexErrMsgIdAndTxt(id, "%s", text);
  // The host's error call does not return; this keeps [[noreturn]] honest
  // should a host ever come back.
  std::abort();
}

// Compares the exact class name, so a double array holding whole numbers is refused too. The error
// carries the caller's fixed message without an identifier, unlike those from fail.
void requireInt32(const Call& call, std::initializer_list<int> positions, const char* message) {
  for (const int pos : positions) {
    if (!mxIsClass(call.prhs[pos], "int32")) {
      mexErrMsgTxt(message);
      std::abort();
    }
  }
}

// Kernels index one dense block of doubles. A sparse array stores just its nonzero entries, so
// indexing it by row and column would run past its data, and a complex one has an imaginary part
// that would be ignored.
void requireRealDouble(const Call& call, int pos, const char* argName) {
  const mxArray* a = call.prhs[pos];
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
    fail(call, "notRealDouble", "argument %d (%s) must be a real, non-sparse double array",
         pos + 1, argName);
}

// Size of 0-based dimension k. The host does not store trailing dimensions of size 1, so a k
// beyond the stored ones yields 1: a 3 x 4 array has size 1 for k = 2.
std::int32_t dim(const Call& call, int pos, int k, const char* argName) {
  const mxArray* a = call.prhs[pos];
  const Index value =
      k < static_cast<int>(mxGetNumberOfDimensions(a)) ? static_cast<Index>(mxGetDimensions(a)[k])
                                                       : 1;
  if (value > largestSize)
    fail(call, "dimensionTooLarge",
         "argument %d (%s): dimension %d is %td, above the largest size 2^31-1", pos + 1, argName,
         k + 1, value);
  return static_cast<std::int32_t>(value);
}

Index numel(const Call& call, int pos) {
  return static_cast<Index>(mxGetNumberOfElements(call.prhs[pos]));
}

// A lower bound only: surplus elements are accepted and the shape is not looked at. Callers pass
// the product they will index by, so passing this check is what makes their later reads stay
// inside the array.
void requireElements(const Call& call, int pos, const char* argName, Index needed,
                     const char* what) {
  const Index have = numel(call, pos);
  if (have < needed)
    fail(call, "tooFewElements", "argument %d (%s) has %td elements; it needs %s = %td", pos + 1,
         argName, have, what, needed);
}

// Reads the first element, whatever the array's length, and drops any fraction: 2.9 becomes 2. The
// empty case is refused first because there would be no element to read.
std::int32_t scalarInt(const Call& call, int pos, const char* argName) {
  if (numel(call, pos) < 1)
    fail(call, "emptyArgument", "argument %d (%s) is empty; it must hold a scalar", pos + 1,
         argName);
  return static_cast<std::int32_t>(mxGetScalar(call.prhs[pos]));
}

// The state is already 0-based and is returned unshifted, unlike the 1-based number that
// instanceIndex converts. With maxState = 4, the values 0 to 3 pass.
std::int32_t scalarStateIndex(const Call& call, int pos, const char* argName,
                              std::int32_t maxState) {
  const std::int32_t s = scalarInt(call, pos, argName);
  if (s < 0 || s >= maxState)
    fail(call, "stateOutOfRange",
         "argument %d (%s) is %d; a 0-based state must lie in 0..maxState-1 = 0..%d", pos + 1,
         argName, s, maxState - 1);
  return s;
}

// Tests the first count entries against lo..hi, both ends included; the caller must have confirmed
// that so many exist. A positive rowsPerColumn makes the message name row and column, while 0
// makes it name a single position.
void requireRange(const Call& call, int pos, const char* argName, Index count, std::int32_t lo,
                  std::int32_t hi, std::int32_t rowsPerColumn, const char* mnemonic,
                  const char* range) {
  const Index k = firstOutside(int32Data(call, pos), count, lo, hi);
  if (k < 0) return;
  const std::int32_t value = int32Data(call, pos)[k];
  if (rowsPerColumn > 0) {
    // Column-major position turned back into 1-based row and column: with 5 rows, k = 7 gives row
    // 7 % 5 + 1 = 3 and column 7 / 5 + 1 = 2, the second end of edge 3 in edgeEnds.
    fail(call, mnemonic, "argument %d (%s): entry (%td,%td) is %d, outside %s = %d..%d", pos + 1,
         argName, k % rowsPerColumn + 1, k / rowsPerColumn + 1, value, range, lo, hi);
  }
  fail(call, mnemonic, "argument %d (%s): entry %td is %d, outside %s = %d..%d", pos + 1,
       argName, k + 1, value, range, lo, hi);
}

// The doubling is done in Index because 2*nEdges can exceed int32, for example with 1200000000
// edges. Once this passes, a node number minus 1 is a valid index into arrays of nNodes entries.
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

// The upper bound differs from node to node, so requireRange with its single hi does not fit.
// nStates must already be known to hold nNodes entries; lo is the caller's choice of smallest
// value.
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

// Sizes of V and E are settled before checkIncidence walks them. edgeEnds is not checked here, so
// requireEndNodes has to run first, as requireDecoderModel does.
void requireIncidence(const Call& call, int posV, int posE, int posEdgeEnds, std::int32_t nNodes,
                      std::int32_t nEdges) {
  requireElements(call, posV, "V", static_cast<Index>(nNodes) + 1, "nNodes+1");
  requireElements(call, posE, "E", 2 * static_cast<Index>(nEdges), "2*nEdges");
  const std::int32_t* V = int32Data(call, posV);
  const std::int32_t* E = int32Data(call, posE);
  const IncidenceFault f = checkIncidence(V, E, int32Data(call, posEdgeEnds), nNodes, nEdges);
  constexpr const char* hint = "build V and E from edgeEnds with Orvel_buildIncidence";
  // The failing cases need no break because fail does not return. Fault positions and nodes are
  // 0-based and gain 1 in the messages.
  switch (f.kind) {
    case IncidenceFault::none:
      return;
    case IncidenceFault::firstOffset:
      fail(call, "notIncidence", "argument %d (V): V(1) is %d, not 1; %s", posV + 1, V[0], hint);
    // The predecessor's 1-based number equals the 0-based position: position 3 reports V(4)
    // against V(3), which is read from V[2].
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

// The host creates the matrix filled with zeros. The pointer stays valid for a dropped result
// until finish destroys it.
double* createDouble(Call& call, int k, Index nRows, Index nCols) {
  return mxGetPr(place(call, k,
                       mxCreateDoubleMatrix(static_cast<mwSize>(nRows),
                                            static_cast<mwSize>(nCols), mxREAL)));
}

double* createDouble3(Call& call, int k, Index d0, Index d1, Index d2) {
  const mwSize dims[3] = {static_cast<mwSize>(d0), static_cast<mwSize>(d1),
                          static_cast<mwSize>(d2)};
  return mxGetPr(place(call, k, mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL)));
}

std::int32_t* createInt32(Call& call, int k, Index nRows, Index nCols) {
  const mwSize dims[2] = {static_cast<mwSize>(nRows), static_cast<mwSize>(nCols)};
  return static_cast<std::int32_t*>(
      mxGetData(place(call, k, mxCreateNumericArray(2, dims, mxINT32_CLASS, mxREAL))));
}

// With no output requested, the result is written into the argument's own memory, so the caller's
// array changes and no slot is filled. Otherwise a copy becomes result k and the argument stays as
// it was.
double* writableDouble(Call& call, int pos, int k) {
  if (call.nlhs == 0) return mxGetPr(const_cast<mxArray*>(call.prhs[pos]));
  return mxGetPr(place(call, k, mxDuplicateArray(call.prhs[pos])));
}

// Zero-filled, and at least one element long so that an empty model still gets a real block. The
// block is recorded in the Call, and finish frees it; the caller must not.
void* scratchBlock(Call& call, Index count, std::size_t size) {
  void* block = mxCalloc(static_cast<std::size_t>(count > 0 ? count : 1), size);
  call.scratch[call.nScratch++] = block;
  return block;
}

// Leaves the arrays in plhs alone, since they now belong to the host. Resetting the counts makes a
// second call do nothing instead of freeing the same blocks twice.
void finish(Call& call) {
  for (int k = 0; k < call.nScratch; ++k) mxFree(call.scratch[k]);
  for (int k = 0; k < call.nDropped; ++k) mxDestroyArray(call.dropped[k]);
  call.nScratch = 0;
  call.nDropped = 0;
}

// On overflow the product becomes the largest Index rather than wrapping to a small number that
// requireElements might accept. No real array has that many elements, so the size check then
// fails.
Index shapeElements(std::initializer_list<Index> extents) {
  Index total = 1;
  for (const Index x : extents) {
    if (__builtin_mul_overflow(total, x, &total)) return std::numeric_limits<Index>::max();
  }
  return total;
}

// Since maxState is taken from the entries themselves, the range check can only find counts below
// 1: {2, 3, 0} gives maxState 3 and entry 3 is refused.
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

// The row count must match exactly, while the remaining extents are judged by the total number of
// elements alone.
void requireFeatures(const Call& call, int pos, const char* argName, std::int32_t nInstances,
                     std::int32_t nFeatures, std::int32_t count, const char* what) {
  const std::int32_t r = rows(call, pos, argName);
  if (r != nInstances)
    fail(call, "instanceCountMismatch", "argument %d (%s) has %d rows, not nInstances = %d",
         pos + 1, argName, r, nInstances);
  requireElements(call, pos, argName, shapeElements({nInstances, nFeatures, count}), what);
}

namespace {

// Whether any of the first `count` entries exceeds `limit`: a running
// maximum without an early exit, so that the scan vectorises; the faulty
// entry is located afterwards.
bool anyAbove(const std::int32_t* values, Index count, std::int32_t limit) {
  // Starting from the smallest int32 makes an empty scan answer false, as limit is never negative
  // here.
  std::int32_t top = std::numeric_limits<std::int32_t>::min();
  for (Index k = 0; k < count; ++k) top = values[k] > top ? values[k] : top;
  return top > limit;
}

bool allStatesExist(const std::int32_t* nStates, Index nNodes, std::int32_t maxState) {
  bool all = true;
  for (Index n = 0; n < nNodes; ++n) all &= nStates[n] == maxState;
  return all;
}

// The largest parameter number a map may hold: numel of the parameter vector,
// capped at the largest int32 (a map entry can be no larger).
std::int32_t parameterLimit(const Call& call, int posParams) {
  const Index nParams = numel(call, posParams);
  return nParams < std::numeric_limits<std::int32_t>::max()
             ? static_cast<std::int32_t>(nParams)
             : std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// An entry matters only if its state exists at its node; padding for states beyond nStates[n] may
// hold anything. Only the upper limit is tested, so zero and negative entries pass.
void requireNodeMap(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                    std::int32_t maxState, std::int32_t nNodeFeatures, int posParams,
                    const char* paramsName) {
  requireElements(call, pos, "nodeMap", shapeElements({nNodes, maxState, nNodeFeatures}),
                  "nNodes*maxState*nNodeFeatures");
  const std::int32_t limit = parameterLimit(call, posParams);
  const std::int32_t* map = int32Data(call, pos);
  const Index N = nNodes, S = maxState;
  const bool full = allStatesExist(nStates, N, maxState);
  // Without padding, one pass over the whole block can clear the map. If it finds something, the
  // loops below run to name the entry.
  if (full && !anyAbove(map, N * S * nNodeFeatures, limit)) return;
  for (Index f = 0; f < nNodeFeatures; ++f) {
    for (Index s = 0; s < S; ++s) {
      // Entry (n, s, f) lies at n + N * (s + S * f): with N = 3 and S = 2, n = 1, s = 1, f = 2 is
      // element 16. Each column is first scanned without branches and searched again only if it
      // holds a fault.
      const std::int32_t* column = map + N * (s + S * f);
      bool above = false;
      for (Index n = 0; n < N; ++n) above |= (s < nStates[n]) & (column[n] > limit);
      if (!above) continue;
      for (Index n = 0; n < N; ++n) {
        if (s < nStates[n] && column[n] > limit)
          fail(call, "parameterOutOfRange",
               "argument %d (nodeMap): entry (%td,%td,%td) is %d, above numel(%s) = %td",
               pos + 1, n + 1, s + 1, f + 1, column[n], paramsName, numel(call, posParams));
      }
    }
  }
}

// edgeEnds must have passed requireEndNodes, because its entries index nStates here. As in
// requireNodeMap, states that an end node lacks are skipped and only the upper limit is tested.
void requireEdgeMap(const Call& call, int pos, const std::int32_t* nStates,
                    const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t maxState,
                    std::int32_t nEdgeFeatures, int posParams, const char* paramsName) {
  requireElements(call, pos, "edgeMap",
                  shapeElements({maxState, maxState, nEdges, nEdgeFeatures}),
                  "maxState*maxState*nEdges*nEdgeFeatures");
  const std::int32_t limit = parameterLimit(call, posParams);
  const std::int32_t* map = int32Data(call, pos);
  const Index M = nEdges, S = maxState;
  // In most models both ends of every edge have maxState states: then every
  // entry is read, and one contiguous scan decides.
  bool full = true;
  for (Index e = 0; e < M; ++e)
    full &= (nStates[edgeEnds[e] - 1] == maxState) & (nStates[edgeEnds[e + M] - 1] == maxState);
  if (full && !anyAbove(map, S * S * M * nEdgeFeatures, limit)) return;
  for (Index f = 0; f < nEdgeFeatures; ++f) {
    for (Index e = 0; e < M; ++e) {
      // edgeEnds is stored by columns, first ends in 0..M-1 and second ends in M..2M-1, with node
      // numbers counted from 1.
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + M] - 1];
      const std::int32_t* slice = map + S * S * (e + M * f);
      for (Index s2 = 0; s2 < nb; ++s2) {
        for (Index s1 = 0; s1 < na; ++s1) {
          if (slice[s1 + S * s2] > limit)
            fail(call, "parameterOutOfRange",
                 "argument %d (edgeMap): entry (%td,%td,%td,%td) is %d, above numel(%s) = %td",
                 pos + 1, s1 + 1, s2 + 1, e + 1, f + 1, slice[s1 + S * s2], paramsName,
                 numel(call, posParams));
        }
      }
    }
  }
}

// Checks only the labels of instance t, a 0-based row. The exact row count matters because
// nInstances is the step between columns: with 10 instances, t = 3 and n = 2 read element 23,
// reported as entry (4,3).
void requireLabels(const Call& call, int pos, const std::int32_t* nStates, std::int32_t nNodes,
                   std::int32_t nInstances, std::int32_t t) {
  const std::int32_t r = rows(call, pos, "Y");
  if (r != nInstances)
    fail(call, "instanceCountMismatch", "argument %d (Y) has %d rows, not nInstances = %d",
         pos + 1, r, nInstances);
  requireElements(call, pos, "Y", shapeElements({nInstances, nNodes}), "nInstances*nNodes");
  const std::int32_t* Y = int32Data(call, pos);
  for (Index n = 0; n < nNodes; ++n) {
    const std::int32_t y = Y[t + Index{nInstances} * n];
    if (y < 1 || y > nStates[n])
      fail(call, "labelOutOfRange",
           "argument %d (Y): entry (%d,%td) is %d, outside 1..nStates(%td) = 1..%d", pos + 1,
           t + 1, n + 1, y, n + 1, nStates[n]);
  }
}

// Gathers the sizes in dependency order: maxState comes from nStates, and the end nodes are
// checked before requireEdgeMap uses them as indices. A negative at.i means there is no instance
// argument, and t stays 0.
ConditionalSizes requireConditionalModel(const Call& call, const ConditionalArgs& at,
                                         std::int32_t nNodes, std::int32_t nInstances) {
  requireRealDouble(call, at.nodeFeatures, "nodeFeatures");
  requireRealDouble(call, at.edgeFeatures, "edgeFeatures");
  ConditionalSizes z{nNodes, rows(call, at.edgeEnds, "edgeEnds"), 0, nInstances,
                     cols(call, at.nodeFeatures, "nodeFeatures"),
                     cols(call, at.edgeFeatures, "edgeFeatures"), 0};
  if (at.i >= 0) z.t = instanceIndex(call, at.i, nInstances);
  z.maxState = requireStateCountsMax(call, at.nStates, nNodes);
  requireEndNodes(call, at.edgeEnds, z.nEdges, nNodes);
  requireFeatures(call, at.nodeFeatures, "nodeFeatures", nInstances, z.nNodeFeatures, nNodes,
                  "nInstances*nNodeFeatures*nNodes");
  requireFeatures(call, at.edgeFeatures, "edgeFeatures", nInstances, z.nEdgeFeatures, z.nEdges,
                  "nInstances*nEdgeFeatures*nEdges");
  // Here only the maps' sizes are checked, not their entries; failMapEntry can run the entry scan
  // later.
  if (!at.scanMapEntries) {
    requireElements(call, at.nodeMap, "nodeMap", shapeElements({nNodes, z.maxState, z.nNodeFeatures}),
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

// Ends the call over a map entry found after outputs were made. Outputs 0..nMade-1 are destroyed
// under the same rule place used to store them: with nlhs = 1 and nMade = 2, plhs[0] goes here and
// the second array goes in finish.
void failMapEntry(Call& call, int nMade, const ConditionalArgs& at, const ConditionalSizes& z) {
  for (int k = 0; k < nMade && k < (call.nlhs > 1 ? call.nlhs : 1); ++k) {
    mxDestroyArray(call.plhs[k]);
    call.plhs[k] = nullptr;
  }
  finish(call);
  // The scans skipped earlier are run now to name the exact entry; the general message below is
  // reached only if neither stops the call.
  const std::int32_t* nStates = int32Data(call, at.nStates);
  requireNodeMap(call, at.nodeMap, nStates, z.nNodes, z.maxState, z.nNodeFeatures, at.weights,
                 at.weightsName);
  requireEdgeMap(call, at.edgeMap, nStates, int32Data(call, at.edgeEnds), z.nEdges, z.maxState,
                 z.nEdgeFeatures, at.weights, at.weightsName);
  fail(call, "parameterOutOfRange", "a map entry is above numel(%s) = %td", at.weightsName,
       numel(call, at.weights));
}

// nodePot's shape defines nNodes and maxState, and the other arrays are measured against them.
// requireEndNodes precedes requireIncidence, which hands edgeEnds on unchecked.
ModelSizes requireDecoderModel(const Call& call, int posNodePot, int posEdgePot,
                               int posEdgeEnds, int posNStates, int posV, int posE) {
  requireRealDouble(call, posNodePot, "nodePot");
  requireRealDouble(call, posEdgePot, "edgePot");
  const ModelSizes m{rows(call, posNodePot, "nodePot"), cols(call, posNodePot, "nodePot"),
                     rows(call, posEdgeEnds, "edgeEnds")};
  requireElements(call, posNodePot, "nodePot", Index{m.nNodes} * m.maxState, "nNodes*maxState");
  requireElements(call, posEdgePot, "edgePot",
                  shapeElements({m.maxState, m.maxState, m.nEdges}), "maxState*maxState*nEdges");
  requireEndNodes(call, posEdgeEnds, m.nEdges, m.nNodes);
  requireStateCounts(call, posNStates, m.nNodes, m.maxState);
  requireIncidence(call, posV, posE, posEdgeEnds, m.nNodes, m.nEdges);
  return m;
}

// Returns the first int32 entry as it stands; zero and negative values are not refused.
std::int32_t sweepLimit(const Call& call, int pos, const char* argName) {
  if (numel(call, pos) < 1)
    fail(call, "emptyArgument", "argument %d (%s) is empty; it must hold a scalar", pos + 1,
         argName);
  return int32Data(call, pos)[0];
}

void requirePositive(const Call& call, int pos, const char* argName, Index count,
                     const char* what) {
  requireRealDouble(call, pos, argName);
  requireElements(call, pos, argName, count, what);
  const double* values = doubleData(call, pos);
  for (Index k = 0; k < count; ++k) {
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negatives.
    if (!(values[k] > 0))
      fail(call, "notPositive", "argument %d (%s): entry %td is %g; each must be greater than 0",
           pos + 1, argName, k + 1, values[k]);
  }
}

}  // namespace orvel::mex
