#pragma once
// Checks of single arguments: the class check with the plug-in's fixed
// message, classes, sizes narrowed to 32 bits, element counts, scalars and
// ranges of entries. Each reports Orvel:<plug-in>:<mnemonic> saying which
// argument, which entry and which range.
#include <cstdint>
#include <initializer_list>

#include "core/arrays.h"
#include "core/checks.h"
#include "mex/call.h"

namespace orvel::mex {

// The class check: each position in order must be int32; the first that is not
// ends the call with the plug-in's one fixed message, under the identifier
// Orvel:<plug-in>:notInt32.
void requireInt32(const Call& call, std::initializer_list<int> positions, const char* message);

// The first two steps of every gateway: begin (the counts), then requireInt32
// (the class check) on `int32Positions` with the plug-in's `classMessage`.
Call begin(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
           int nArgs, int nOutputs, std::initializer_list<int> int32Positions,
           const char* classMessage);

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

// Element count of a shape (core/checks.h): 0 when any extent is 0, saturated
// past the largest offset.
using orvel::shapeElements;

// At least one element, for an argument of which one value is read.
void requireNonEmpty(const Call& call, int pos, const char* argName);

// A non-empty scalar integer argument read with mxGetScalar, truncated.
std::int32_t scalarInt(const Call& call, int pos, const char* argName);

// A 0-based state index (s, s1, s2 of the move plug-ins): scalarInt, then
// in 0..maxState-1.
std::int32_t scalarStateIndex(const Call& call, int pos, const char* argName,
                              std::int32_t maxState);

// A sweep limit: non-empty; its first element, read through the data pointer.
std::int32_t sweepLimit(const Call& call, int pos, const char* argName);

// Every one of the first `count` entries lies in lo..hi. `rowsPerColumn` > 0
// reports entries as (row, column) of a matrix with that many rows, 0 as a
// linear index; `range` names the bounds, e.g. "1..nNodes".
void requireRange(const Call& call, int pos, const char* argName, Index count,
                  std::int32_t lo, std::int32_t hi, std::int32_t rowsPerColumn,
                  const char* mnemonic, const char* range);

// A real double argument of at least `count` entries (`what` names the count,
// e.g. "nEdges"), each greater than 0; NaN fails.
void requirePositive(const Call& call, int pos, const char* argName, Index count,
                     const char* what);

}  // namespace orvel::mex
