// The stand-in host's arrays, allocator and error call.
#include "host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

// One allocation holds this header, and dims, real and imag are separate malloc blocks that
// destroy frees with it. imag is null unless complex is set. For a sparse array stored is smaller
// than numel, so loops over the data must be bounded by stored.
struct orvelHostArray {
  mxClassID cls;
  bool complex;
  bool sparse;
  mwSize* dims;  // exactly ndim entries, ndim >= 2
  mwSize ndim;
  std::size_t numel;
  std::size_t stored;  // elements with storage behind the data pointer
  void* real;
  void* imag;
};

namespace orvel::host {
namespace {

// Bounds each single request, not the sum of what is alive. At 2^28 bytes, one array of doubles
// can have at most 33554432 elements.
std::size_t allocationLimit = std::size_t{1} << 28;

// Everything alive, and what the running call created (it is released if the
// call fails, and must be gone or returned if it succeeds).
std::unordered_set<const mxArray*> arrays;
std::unordered_map<void*, std::size_t> blocks;
// While set, create and mxCalloc also record what they make in callArrays and callBlocks.
// Arguments made before the call are therefore not in those lists, and releaseCall leaves them to
// their owner.
bool inCall = false;
std::vector<mxArray*> callArrays;
std::vector<void*> callBlocks;
std::vector<Error> callWarnings;

// create asks for this before it allocates anything, so a live array has one of the classes listed
// here.
std::size_t elementSize(mxClassID cls) {
  switch (cls) {
    case mxDOUBLE_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
      return 4;
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
      return 1;
    case mxCHAR_CLASS:
      return 2;
    default:
      throw Misuse("array of an unsupported class requested");
  }
}

const char* className(mxClassID cls) {
  switch (cls) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT32_CLASS: return "int32";
    case mxLOGICAL_CLASS: return "logical";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxCHAR_CLASS: return "char";
    default: return "unknown";
  }
}

// Throws Error rather than Misuse, so call() reports it as a failed call, just like an error the
// plug-in raises itself.
[[noreturn]] void outOfMemory(const char* what) {
  throw Error{outOfMemoryId, std::string("out of memory: cannot allocate ") + what};
}

// Looks the pointer up before anything reads through it, so a freed or foreign pointer ends in
// Misuse instead of a bad read.
const mxArray* known(const mxArray* a, const char* op) {
  if (a == nullptr || arrays.count(a) == 0)
    throw Misuse(std::string(op) + " was given something that is not a live array");
  return a;
}

// Bytes for count elements of size bytes, or the host's out-of-memory error.
std::size_t bytesFor(std::size_t count, std::size_t size, const char* what) {
  // Dividing the limit avoids the overflow that count * size could have; once this passes, the
  // product is at most allocationLimit.
  if (size != 0 && count > allocationLimit / size) outOfMemory(what);
  return count * size;
}

void* allocate(std::size_t bytes) {
  // Exactly the bytes asked for, so the sanitizer sees one past the end.
  void* p = std::malloc(bytes);
  // malloc(0) may return null, so null counts as a failure only when bytes were asked for.
  if (p == nullptr && bytes != 0) outOfMemory("a block");
  if (bytes != 0) std::memset(p, 0, bytes);
  return p;
}

mxArray* create(mxClassID cls, mwSize ndim, const mwSize* dimsIn, bool complex, bool sparse) {
  const std::size_t esize = elementSize(cls);
  // Trailing singleton dimensions beyond the second are dropped, fewer than
  // two dimensions are padded with 1, as hosts do.
  std::vector<mwSize> dims(dimsIn, dimsIn + std::max<mwSize>(ndim, 0));
  for (mwSize& d : dims)
    if (d < 0) throw Misuse("array with a negative dimension requested");
  while (dims.size() < 2) dims.push_back(1);
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  std::size_t numel = 1;
  bool empty = false;
  // A zero dimension is looked for first: the overflow check below divides by each dimension, and
  // large dimensions beside a zero would be refused although the array has no elements.
  for (const mwSize d : dims) empty = empty || d == 0;
  if (!empty) {
    for (const mwSize d : dims) {
      if (numel > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(d))
        outOfMemory("an array");
      numel *= static_cast<std::size_t>(d);
    }
  } else {
    numel = 0;
  }
  // A sparse array gets storage for only half its elements, rounded down: 2 x 3 has numel 6 but
  // stored 3. Code that reads it as a full array runs off the block, where the sanitizer sees it.
  const std::size_t stored = sparse ? numel / 2 : numel;
  const std::size_t bytes = bytesFor(stored, esize, "an array");
  auto* a = static_cast<mxArray*>(std::malloc(sizeof(mxArray)));
  auto* d = static_cast<mwSize*>(std::malloc(dims.size() * sizeof(mwSize)));
  std::copy(dims.begin(), dims.end(), d);
  *a = mxArray{cls, complex, sparse, d, static_cast<mwSize>(dims.size()), numel, stored,
               allocate(bytes), complex ? allocate(bytes) : nullptr};
  arrays.insert(a);
  if (inCall) callArrays.push_back(a);
  return a;
}

// Leaves the pointer in callArrays, so releaseCall has to check arrays before it touches an entry.
// The argument must be live; mxDestroyArray checks that through known first.
void destroy(mxArray* a) {
  arrays.erase(a);
  std::free(a->real);
  std::free(a->imag);
  std::free(a->dims);
  std::free(a);
}

std::string formatted(const char* format, std::va_list args) {
  // Longer messages are cut to 1023 characters; vsnprintf still ends them with a null.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

void freeBlock(void* p) {
  blocks.erase(p);
  std::free(p);
}

// Releases what the call made and still lives, except the arrays in keep.
void releaseCall(const std::vector<mxArray*>& keep, std::size_t* leftArrays,
                 std::size_t* leftBlocks) {
  // Entries the plug-in has already destroyed are skipped by the lookup in arrays, which does not
  // dereference them. The counts matter only after a successful call, where call() turns them into
  // a fault.
  for (mxArray* a : callArrays) {
    if (arrays.count(a) == 0 || std::find(keep.begin(), keep.end(), a) != keep.end()) continue;
    destroy(a);
    ++*leftArrays;
  }
  for (void* p : callBlocks) {
    if (blocks.count(p) == 0) continue;
    freeBlock(p);
    ++*leftBlocks;
  }
  // The next call must start with empty lists, or it would be charged with this call's pointers.
  callArrays.clear();
  callBlocks.clear();
}

}  // namespace

void setAllocationLimit(std::size_t bytes) { allocationLimit = bytes; }

// Runs f once as the host would. An Error becomes a failed Outcome, while Misuse and other
// exceptions reach the caller after cleanup. On success the caller owns the outputs and must
// destroy them; the arguments stay the caller's in every case.
Outcome call(MexFunction f, int nlhs, const std::vector<const mxArray*>& args) {
  // The lists of what a call made are shared globals, so a nested call would mix its arrays with
  // the outer one's.
  if (inCall) throw Misuse("a call started inside a call");
  const int nrhs = static_cast<int>(args.size());
  // A plug-in may set plhs[0] even when no output is asked for, so nlhs = 0 still gives one slot,
  // and nlhs = 3 gives three.
  const int slots = nlhs > 1 ? nlhs : 1;
  // Heap arrays of exactly the passed sizes, so a read past nrhs or a write
  // past the output slots is seen by the sanitizer.
  auto prhs = std::make_unique<const mxArray*[]>(static_cast<std::size_t>(nrhs));
  std::copy(args.begin(), args.end(), prhs.get());
  auto plhs = std::make_unique<mxArray*[]>(static_cast<std::size_t>(slots));
  std::fill(plhs.get(), plhs.get() + slots, nullptr);

  Outcome out;
  inCall = true;
  callWarnings.clear();
  std::size_t leftArrays = 0, leftBlocks = 0;
  try {
    f(nlhs, plhs.get(), nrhs, prhs.get());
  } catch (const Error& e) {
    out.failed = true;
    out.error = e;
  } catch (...) {
    // Without this reset every later call would be refused as nested.
    inCall = false;
    releaseCall({}, &leftArrays, &leftBlocks);
    throw;
  }
  inCall = false;
  // Taken before the failure check, so a failed call also reports the warnings it raised first.
  out.warnings = std::move(callWarnings);
  callWarnings.clear();
  if (out.failed) {
    // A real host releases what a failed call made; nothing is handed out.
    releaseCall({}, &leftArrays, &leftBlocks);
    return out;
  }
  out.outputs.assign(plhs.get(), plhs.get() + slots);
  std::string fault;
  for (int k = 0; k < slots; ++k) {
    mxArray* o = out.outputs[static_cast<std::size_t>(k)];
    if (o == nullptr) {
      // With nlhs = 0 the single slot may stay null, and the null is then passed on in outputs.
      if (k < nlhs) fault = "output " + std::to_string(k + 1) + " was asked for but not set";
      continue;
    }
    // Handing back an argument is a fault, since the array would then have two owners. This has to
    // run before releaseCall, which empties callArrays.
    if (std::find(callArrays.begin(), callArrays.end(), o) == callArrays.end() ||
        arrays.count(o) == 0)
      fault = "output " + std::to_string(k + 1) + " is not a live array made by the call";
  }
  releaseCall(out.outputs, &leftArrays, &leftBlocks);
  // Only one fault is reported: a leaked array replaces an output fault, and leaked scratch
  // replaces both.
  if (leftArrays != 0)
    fault = std::to_string(leftArrays) + " array(s) made by the call were neither returned nor destroyed";
  if (leftBlocks != 0)
    fault = std::to_string(leftBlocks) + " scratch block(s) were not freed before returning";
  if (!fault.empty()) {
    // releaseCall kept the outputs, but a throw hands nothing to the caller, so they are destroyed
    // here.
    for (mxArray* o : out.outputs)
      if (o != nullptr && arrays.count(o) != 0) destroy(o);
    throw Misuse(fault);
  }
  return out;
}

mxArray* makeArray(mxClassID cls, const std::vector<mwSize>& dims, bool complex, bool sparse) {
  return create(cls, static_cast<mwSize>(dims.size()), dims.data(), complex, sparse);
}

std::size_t storedBytes(const mxArray* a) {
  // Counts the real part only, and for a sparse array only what is stored: a sparse 2 x 3 double
  // gives 3 * 8 = 24 bytes.
  return known(a, "storedBytes")->stored * elementSize(a->cls);
}

std::size_t liveArrays() { return arrays.size(); }
std::size_t liveBlocks() { return blocks.size(); }

}  // namespace orvel::host

using namespace orvel::host;

extern "C" {

double* mxGetPr(const mxArray* a) { return static_cast<double*>(known(a, "mxGetPr")->real); }
void* mxGetData(const mxArray* a) { return known(a, "mxGetData")->real; }

double mxGetScalar(const mxArray* a) {
  known(a, "mxGetScalar");
  // Covers empty arrays and also a sparse 1 x 1, whose stored count is 1 / 2 = 0.
  if (a->stored == 0) return 0;
  switch (a->cls) {
    case mxDOUBLE_CLASS: return *static_cast<const double*>(a->real);
    case mxSINGLE_CLASS: return *static_cast<const float*>(a->real);
    case mxINT32_CLASS: return *static_cast<const std::int32_t*>(a->real);
    case mxINT8_CLASS: return *static_cast<const std::int8_t*>(a->real);
    case mxCHAR_CLASS: return *static_cast<const std::uint16_t*>(a->real);
    default: return *static_cast<const std::uint8_t*>(a->real);
  }
}

mwSize mxGetNumberOfDimensions(const mxArray* a) {
  return known(a, "mxGetNumberOfDimensions")->ndim;
}
const mwSize* mxGetDimensions(const mxArray* a) { return known(a, "mxGetDimensions")->dims; }
std::size_t mxGetNumberOfElements(const mxArray* a) {
  return known(a, "mxGetNumberOfElements")->numel;
}
std::size_t mxGetM(const mxArray* a) {
  return static_cast<std::size_t>(known(a, "mxGetM")->dims[0]);
}
std::size_t mxGetN(const mxArray* a) {
  known(a, "mxGetN");
  std::size_t n = 1;
  // All dimensions after the first are folded into the columns: 4 x 3 x 2 gives 6.
  for (mwSize k = 1; k < a->ndim; ++k) n *= static_cast<std::size_t>(a->dims[k]);
  return n;
}
std::size_t mxGetElementSize(const mxArray* a) {
  return elementSize(known(a, "mxGetElementSize")->cls);
}

mxClassID mxGetClassID(const mxArray* a) { return known(a, "mxGetClassID")->cls; }
const char* mxGetClassName(const mxArray* a) { return className(known(a, "mxGetClassName")->cls); }
bool mxIsClass(const mxArray* a, const char* name) {
  return std::strcmp(className(known(a, "mxIsClass")->cls), name) == 0;
}
bool mxIsDouble(const mxArray* a) { return known(a, "mxIsDouble")->cls == mxDOUBLE_CLASS; }
bool mxIsInt32(const mxArray* a) { return known(a, "mxIsInt32")->cls == mxINT32_CLASS; }
bool mxIsComplex(const mxArray* a) { return known(a, "mxIsComplex")->complex; }
bool mxIsSparse(const mxArray* a) { return known(a, "mxIsSparse")->sparse; }
bool mxIsEmpty(const mxArray* a) { return known(a, "mxIsEmpty")->numel == 0; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  const mwSize dims[2] = {m, n};
  return create(mxDOUBLE_CLASS, 2, dims, complexity == mxCOMPLEX, false);
}
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity complexity) {
  const mwSize dims[2] = {m, n};
  return create(cls, 2, dims, complexity == mxCOMPLEX, false);
}
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls,
                              mxComplexity complexity) {
  return create(cls, ndim, dims, complexity == mxCOMPLEX, false);
}
mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
  *static_cast<double*>(a->real) = value;
  return a;
}
mxArray* mxDuplicateArray(const mxArray* a) {
  known(a, "mxDuplicateArray");
  // Going through create makes the copy belong to the running call, so it must be returned or
  // destroyed like any other array.
  mxArray* copy = create(a->cls, a->ndim, a->dims, a->complex, a->sparse);
  const std::size_t bytes = a->stored * elementSize(a->cls);
  // With no bytes the data pointers may be null, which memcpy must not be given.
  if (bytes != 0) {
    std::memcpy(copy->real, a->real, bytes);
    if (a->complex) std::memcpy(copy->imag, a->imag, bytes);
  }
  return copy;
}
void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  destroy(const_cast<mxArray*>(known(a, "mxDestroyArray")));
}

void* mxCalloc(std::size_t n, std::size_t size) {
  // bytesFor refuses oversized requests first, so n * size below cannot wrap.
  void* p = allocate(bytesFor(n, size, "a scratch block"));
  blocks.emplace(p, n * size);
  if (inCall) callBlocks.push_back(p);
  return p;
}
// Not filled, as the hosts' own: here every byte 0xff (a NaN in every double),
// so that a plug-in reading what it never wrote shows it.
void* mxMalloc(std::size_t n) {
  // Uses mxCalloc so the block is registered for mxFree and the leak check; the zeros are then
  // overwritten.
  void* p = mxCalloc(n, 1);
  std::memset(p, 0xff, n);
  return p;
}
void mxFree(void* block) {
  if (block == nullptr) return;
  // Also catches a second mxFree of the same block, because freeBlock removes it from blocks.
  if (blocks.count(block) == 0) throw Misuse("mxFree of a block the host did not hand out");
  freeBlock(block);
}

void mexErrMsgTxt(const char* message) { throw Error{"", message}; }

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  // The throw unwinds out of the plug-in to call(), so the plug-in's code after an error call does
  // not run.
  throw Error{id, text};
}

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  // Warnings are delivered through the Outcome of the running call, so outside one there is
  // nowhere to put them.
  if (!inCall) throw Misuse("mexWarnMsgIdAndTxt outside a call");
  callWarnings.push_back(Error{id, text});
}

// Prints nothing; it only formats the text and returns its length, at most 1023.
int mexPrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  return static_cast<int>(text.size());
}

// Evaluates nothing and reports success with 0.
int mexEvalString(const char*) { return 0; }

}  // extern "C"
