#pragma once
// The stand-in host as its callers (the fuzzer, the host tests) see it: make
// arrays, run a plug-in's mexFunction the way a host does, and catch its error.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace orvel::host {

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// The host's error call (mexErrMsgTxt, mexErrMsgIdAndTxt, or the host's own
// out-of-memory error) as the caller of a plug-in receives it.
struct Error {
  std::string id;  // empty for mexErrMsgTxt
  std::string message;
};

// Something no host tolerates: freeing a block twice, a scratch block or an
// array left behind by a call that returned, an output slot left empty.
struct Misuse : std::logic_error {
  using std::logic_error::logic_error;
};

constexpr const char* outOfMemoryId = "OrvelHost:outOfMemory";

// Blocks and arrays above this many bytes raise the host's out-of-memory
// error, as a real host does when it cannot allocate.
void setAllocationLimit(std::size_t bytes);

struct Outcome {
  bool failed = false;
  Error error;                    // when failed
  std::vector<Error> warnings;    // mexWarnMsgIdAndTxt during the call, in order
  std::vector<mxArray*> outputs;  // max(nlhs, 1) slots; null where nothing was stored
};

// Runs f with exactly args.size() arguments and max(nlhs, 1) output slots.
// A failed call leaves nothing behind: what it created is released. A call
// that returns must have freed its scratch and destroyed every array it made
// but did not return; otherwise Misuse is thrown (after releasing them).
Outcome call(MexFunction f, int nlhs, const std::vector<const mxArray*>& args);

// An array for a caller to pass; complex and sparse arrays exist only so that
// the gateways' refusal of them can be tried. A sparse array stores fewer
// values than it has elements, as a real sparse array does.
mxArray* makeArray(mxClassID cls, const std::vector<mwSize>& dims, bool complex = false,
                   bool sparse = false);
std::size_t storedBytes(const mxArray* a);  // bytes behind mxGetData

std::size_t liveArrays();
std::size_t liveBlocks();

}  // namespace orvel::host
