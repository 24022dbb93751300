#pragma once
// Call mechanics shared by every gateway: the argument and output counts, the
// host's error and warning calls with Orvel's identifiers, the outputs and the
// scratch a call holds, and their release. Plug-ins include mex/gateway.h.
#include <cstddef>
#include <cstdint>

#include "core/arrays.h"
#include "mex/host.h"

namespace orvel::mex {

// Most outputs nobody asked for, and most scratch blocks, that one call holds.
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

// Warns with Orvel:<name>:<mnemonic> and a printf-style message; the call goes on.
void warn(const Call& call, const char* mnemonic, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The noun for a count in a message: "1 element", "2 elements".
constexpr const char* plural(Index count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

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

// Scratch as scratch gives it but not filled: for tables the kernel writes
// before it reads, whose pages are then first touched by the threads that use
// them.
void* unfilledScratchBlock(Call& call, Index count, std::size_t size);
template <class T>
T* unfilledScratch(Call& call, Index count) {
  return static_cast<T*>(unfilledScratchBlock(call, count, sizeof(T)));
}

// Frees the scratch and releases the outputs nobody asked for.
void finish(Call& call);

}  // namespace orvel::mex
