#include "mex/call.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvel::mex {
namespace {

// Where output k goes: its slot in plhs, or one of the held slots that finish
// releases. Taken before the array is made, so a full table leaks nothing.
mxArray** outputSlot(Call& call, int k) {
  // The host accepts output 0 even when nlhs is 0 and shows it as ans, so one slot is kept at
  // least: nlhs = 0 keeps output 0, nlhs = 2 keeps outputs 0 and 1.
  const int kept = call.nlhs > 1 ? call.nlhs : 1;
  if (k < kept) return &call.plhs[k];
  if (call.nDropped >= maxHeld)
    fail(call, "tooManyHeld", "holds at most %d outputs not asked for; output %d is one more",
         maxHeld, k + 1);
  return &call.dropped[call.nDropped++];
}

// Hands Orvel:<name>:<mnemonic> and the formatted message to the host's
// error or warning call.
void report(void (*host)(const char*, const char*, ...), const Call& call, const char* mnemonic,
            const char* format, std::va_list args) {
  char id[128], text[512];
  // Both buffers are bounded, so an overlong identifier or message is cut short instead of running
  // past the end.
  std::snprintf(id, sizeof id, "Orvel:%s:%s", call.name, mnemonic);
  std::vsnprintf(text, sizeof text, format, args);
  // Passing the text through "%s" keeps a percent sign in it from being read as a second format.
  host(id, "%s", text);
}

}  // namespace

Call begin(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
           int nArgs, int nOutputs) {
  // Built before the counts are tested, since fail takes the plug-in name from it. Both holding
  // tables start empty.
  Call call{name, nlhs, plhs, nrhs, prhs, nOutputs, {}, 0, {}, 0};
  if (nrhs < nArgs)
    fail(call, "tooFewArguments", "takes %d %s; it was called with %d", nArgs,
         plural(nArgs, "argument", "arguments"), nrhs);
  if (nlhs > nOutputs)
    fail(call, "tooManyOutputs", "gives at most %d %s; %d %s asked for", nOutputs,
         plural(nOutputs, "output", "outputs"), nlhs, plural(nlhs, "was", "were"));
  return call;
}

void fail(const Call& call, const char* mnemonic, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  report(mexErrMsgIdAndTxt, call, mnemonic, format, args);
  // The host's error call does not return; this keeps [[noreturn]] honest
  // should a host ever come back.
  std::abort();
}

void warn(const Call& call, const char* mnemonic, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  report(mexWarnMsgIdAndTxt, call, mnemonic, format, args);
  va_end(args);
}

double* createDouble(Call& call, int k, Index nRows, Index nCols) {
  mxArray** slot = outputSlot(call, k);
  *slot = mxCreateDoubleMatrix(static_cast<mwSize>(nRows), static_cast<mwSize>(nCols), mxREAL);
  return mxGetPr(*slot);
}

double* createDouble3(Call& call, int k, Index d0, Index d1, Index d2) {
  const mwSize dims[3] = {static_cast<mwSize>(d0), static_cast<mwSize>(d1),
                          static_cast<mwSize>(d2)};
  mxArray** slot = outputSlot(call, k);
  *slot = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL);
  return mxGetPr(*slot);
}

std::int32_t* createInt32(Call& call, int k, Index nRows, Index nCols) {
  const mwSize dims[2] = {static_cast<mwSize>(nRows), static_cast<mwSize>(nCols)};
  mxArray** slot = outputSlot(call, k);
  *slot = mxCreateNumericArray(2, dims, mxINT32_CLASS, mxREAL);
  return static_cast<std::int32_t*>(mxGetData(*slot));
}

double* writableDouble(Call& call, int pos, int k) {
  // On this path plhs is not touched, so not even ans is set.
  if (call.nlhs == 0) return mxGetPr(const_cast<mxArray*>(call.prhs[pos]));
  mxArray** slot = outputSlot(call, k);
  *slot = mxDuplicateArray(call.prhs[pos]);
  return mxGetPr(*slot);
}

namespace {

// Offers the whole 2 MiB pages inside a large block to the system as huge
// pages: the block's first touch then faults once per 2 MiB rather than per
// 4 KiB (measured: the faults were most of a decoder call without sweeps).
// Advice only: the contents are untouched.
void adviseHugePages(void* block, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (bytes < 8 * huge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (start + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block, (void)bytes;
#endif
}

void* heldScratch(Call& call, Index count, std::size_t size, bool filled) {
  if (call.nScratch >= maxHeld)
    fail(call, "tooManyHeld", "holds at most %d scratch blocks; this is one more", maxHeld);
  const std::size_t n = static_cast<std::size_t>(count > 0 ? count : 1);
  // (A size past the address space goes to mxCalloc, which refuses it.)
  const bool fits = size == 0 || n <= static_cast<std::size_t>(-1) / size;
  void* block = filled || !fits ? mxCalloc(n, size) : mxMalloc(n * size);
  if (!filled && fits) adviseHugePages(block, n * size);
  call.scratch[call.nScratch++] = block;
  return block;
}

}  // namespace

void* scratchBlock(Call& call, Index count, std::size_t size) {
  return heldScratch(call, count, size, true);
}

void* unfilledScratchBlock(Call& call, Index count, std::size_t size) {
  return heldScratch(call, count, size, false);
}

void finish(Call& call) {
  for (int k = 0; k < call.nScratch; ++k) mxFree(call.scratch[k]);
  for (int k = 0; k < call.nDropped; ++k) mxDestroyArray(call.dropped[k]);
  // With the counts back at zero, a second finish releases nothing twice.
  call.nScratch = 0;
  call.nDropped = 0;
}

}  // namespace orvel::mex
