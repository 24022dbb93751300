/* The project's stand-in host: the MEX operations the gateways use, written
   from what each operation does, so the same gateway sources run in-process in
   a test program (under sanitizers, with every error caught).
   Sizes are 64-bit, as in Octave, so the gateways' narrowing of dimensions to
   32 bits is exercised. */
#pragma once
#include <cstddef>
#include <cstdint>

typedef struct orvelHostArray mxArray;
typedef std::int64_t mwSize;
typedef std::int64_t mwIndex;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT32_CLASS = 12
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

extern "C" {

/* Data pointer of the first (real) element, for any numeric class. */
double* mxGetPr(const mxArray* a);
void* mxGetData(const mxArray* a);
/* First element converted to double; 0 for an empty array. */
double mxGetScalar(const mxArray* a);

mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetElementSize(const mxArray* a);

mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);
bool mxIsClass(const mxArray* a, const char* name);
bool mxIsDouble(const mxArray* a);
bool mxIsInt32(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsEmpty(const mxArray* a);

/* New arrays are zero-filled. */
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls,
                              mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxDuplicateArray(const mxArray* a);
void mxDestroyArray(mxArray* a);

/* Zero-filled block; the host releases what a failed call leaves behind. */
void* mxCalloc(std::size_t n, std::size_t size);
void* mxMalloc(std::size_t n);
void mxFree(void* block);

/* Both end the call: they do not return. */
void mexErrMsgTxt(const char* message);
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
/* Reports a warning and returns; the host records it with the call. */
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
/* Printed output is dropped and evaluating host code does nothing here. */
int mexPrintf(const char* format, ...);
int mexEvalString(const char* command);

}  /* extern "C" */
