/*
 * Checks a gateway's arguments one at a time, each check either returning or ending the call
 * through fail, which never comes back, so the code after a check may rely on it. Order matters:
 * begin settles the argument count before a position in prhs is read, and the class checks come
 * before entries are read through a typed pointer. Positions are 0-based in the code and reported
 * 1-based.
 */
#include "mex/argumentChecks.h"

#include <limits>

namespace orvel::mex {
namespace {

constexpr Index largestSize = std::numeric_limits<std::int32_t>::max();

}  // namespace

void requireInt32(const Call& call, std::initializer_list<int> positions, const char* message) {
  for (const int pos : positions) {
    // The fixed text as it always was (callers match it), now with an
    // identifier; fail() would add nothing to it.
    if (!mxIsClass(call.prhs[pos], "int32")) fail(call, "notInt32", "%s", message);
  }
}

Call begin(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
           int nArgs, int nOutputs, std::initializer_list<int> int32Positions,
           const char* classMessage) {
  // The count check goes first: requireInt32 indexes prhs at the listed positions, which must
  // exist.
  Call call = begin(name, nlhs, plhs, nrhs, prhs, nArgs, nOutputs);
  requireInt32(call, int32Positions, classMessage);
  return call;
}

void requireRealDouble(const Call& call, int pos, const char* argName) {
  const mxArray* a = call.prhs[pos];
  // A sparse array stores just its nonzeros, so its data could not be indexed as a full array of
  // numel entries.
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
    fail(call, "notRealDouble", "argument %d (%s) must be a real, non-sparse double array",
         pos + 1, argName);
}

std::int32_t dim(const Call& call, int pos, int k, const char* argName) {
  const mxArray* a = call.prhs[pos];
  // The host drops trailing dimensions of size 1, so a maxState x maxState x 1 array arrives with
  // two dimensions; asking for k = 2 then gives 1 instead of reading past the dimension list.
  const Index value =
      k < static_cast<int>(mxGetNumberOfDimensions(a)) ? static_cast<Index>(mxGetDimensions(a)[k])
                                                       : 1;
  // Tested at full width, before the cast: 2^31 would no longer fit the 32-bit result.
  if (value > largestSize)
    fail(call, "dimensionTooLarge",
         "argument %d (%s): dimension %d is %td, above the largest size 2^31-1", pos + 1, argName,
         k + 1, value);
  return static_cast<std::int32_t>(value);
}

Index numel(const Call& call, int pos) {
  return static_cast<Index>(mxGetNumberOfElements(call.prhs[pos]));
}

void requireElements(const Call& call, int pos, const char* argName, Index needed,
                     const char* what) {
  const Index have = numel(call, pos);
  // Extra elements are accepted. A needed count of 0 lets an empty array pass, while one saturated
  // by shapeElements fails here.
  if (have < needed)
    fail(call, "tooFewElements", "argument %d (%s) has %td %s; it needs %s = %td", pos + 1,
         argName, have, plural(have, "element", "elements"), what, needed);
}

void requireNonEmpty(const Call& call, int pos, const char* argName) {
  if (numel(call, pos) < 1)
    fail(call, "emptyArgument", "argument %d (%s) is empty; it must hold a scalar", pos + 1,
         argName);
}

std::int32_t scalarInt(const Call& call, int pos, const char* argName) {
  requireNonEmpty(call, pos, argName);
  // The cast drops the fraction, so 2.9 is read as 2.
  return static_cast<std::int32_t>(mxGetScalar(call.prhs[pos]));
}

std::int32_t scalarStateIndex(const Call& call, int pos, const char* argName,
                              std::int32_t maxState) {
  const std::int32_t s = scalarInt(call, pos, argName);
  if (s < 0 || s >= maxState)
    fail(call, "stateOutOfRange",
         "argument %d (%s) is %d; a 0-based state must lie in 0..maxState-1 = 0..%d", pos + 1,
         argName, s, maxState - 1);
  return s;
}

std::int32_t sweepLimit(const Call& call, int pos, const char* argName) {
  requireNonEmpty(call, pos, argName);
  // Reads the stored int32 directly, so the position must already have passed requireInt32.
  return int32Data(call, pos)[0];
}

void requireRange(const Call& call, int pos, const char* argName, Index count, std::int32_t lo,
                  std::int32_t hi, std::int32_t rowsPerColumn, const char* mnemonic,
                  const char* range) {
  // Neither class nor length is checked here: the caller must have made sure that the argument is
  // int32 and holds at least count entries.
  const Index k = firstOutside(int32Data(call, pos), count, lo, hi);
  if (k < 0) return;
  const std::int32_t value = int32Data(call, pos)[k];
  if (rowsPerColumn > 0) {
    // The offset is column-major: with 5 rows per column, k = 7 is reported as entry (3,2).
    fail(call, mnemonic, "argument %d (%s): entry (%td,%td) is %d, outside %s = %d..%d", pos + 1,
         argName, k % rowsPerColumn + 1, k / rowsPerColumn + 1, value, range, lo, hi);
  }
  fail(call, mnemonic, "argument %d (%s): entry %td is %d, outside %s = %d..%d", pos + 1,
       argName, k + 1, value, range, lo, hi);
}

void requirePositive(const Call& call, int pos, const char* argName, Index count,
                     const char* what) {
  // Class and length are settled before the loop, which reads count doubles straight from the
  // data.
  requireRealDouble(call, pos, argName);
  requireElements(call, pos, argName, count, what);
  const double* values = doubleData(call, pos);
  for (Index k = 0; k < count; ++k) {
    // The negated test is what makes NaN fail; +Inf passes.
    if (!(values[k] > 0))
      fail(call, "notPositive", "argument %d (%s): entry %td is %g; each must be greater than 0",
           pos + 1, argName, k + 1, values[k]);
  }
}

}  // namespace orvel::mex
