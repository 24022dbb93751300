// The stand-in host itself: what the fuzzer relies on it to catch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host.h"

namespace orvel::host {
namespace {

// Small plug-ins, each with one behaviour the host must see.
void leaksScratch(int, mxArray*[], int, const mxArray*[]) { mxCalloc(4, 8); }
// Leaves both an output and a scratch block behind at the moment it fails, so the release of each
// kind is tried.
void failsAfterMaking(int, mxArray* plhs[], int, const mxArray*[]) {
  plhs[0] = mxCreateDoubleMatrix(2, 2, mxREAL);
  mxCalloc(3, 4);
  mexErrMsgIdAndTxt("Orvel:test:late", "argument %d is %s", 2, "wrong");
}
void returnsNothing(int, mxArray*[], int, const mxArray*[]) {}
void dropsTemporary(int, mxArray* plhs[], int, const mxArray*[]) {
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  mxCreateDoubleMatrix(1, 1, mxREAL);
}
// The second mxFree throws Misuse, which passes through call to the test.
void freesTwice(int, mxArray*[], int, const mxArray*[]) {
  void* p = mxCalloc(1, 8);
  mxFree(p);
  mxFree(p);
}
// The argument is const, but mxGetPr returns a plain pointer to the same storage, so the write
// compiles and lands in the caller's array.
void fillsInPlace(int, mxArray*[], int, const mxArray* prhs[]) {
  mxGetPr(prhs[0])[0] = 7;
}
void classMessage(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || !mxIsClass(prhs[0], "int32")) mexErrMsgTxt("x must be int32");
}

// The counts are global to the process, so a test must destroy the arrays it makes and the outputs
// it receives, or its own TearDown fails.
struct HostTest : ::testing::Test {
  void TearDown() override {
    EXPECT_EQ(liveArrays(), 0u);
    EXPECT_EQ(liveBlocks(), 0u);
  }
};

TEST_F(HostTest, FailedCallReleasesWhatItMadeAndReportsTheError) {
  const Outcome out = call(failsAfterMaking, 1, {});
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.error.id, "Orvel:test:late");
  EXPECT_EQ(out.error.message, "argument 2 is wrong");
  // A failed call returns before the slots are copied, so the list has no entries at all, not one
  // null entry.
  EXPECT_TRUE(out.outputs.empty());
}

TEST_F(HostTest, ClassMessageComesWithoutIdentifier) {
  mxArray* d = makeArray(mxDOUBLE_CLASS, {1, 1});
  const Outcome out = call(classMessage, 0, {d});
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.error.id, "");
  EXPECT_EQ(out.error.message, "x must be int32");
  mxDestroyArray(d);
}

// The checks in TearDown also matter here: call has to release the leftovers before it throws.
TEST_F(HostTest, ReturnedCallMustLeaveNothingBehind) {
  EXPECT_THROW(call(leaksScratch, 0, {}), Misuse);
  EXPECT_THROW(call(dropsTemporary, 1, {}), Misuse);
  EXPECT_THROW(call(returnsNothing, 2, {}), Misuse);  // outputs asked for, none set
  EXPECT_THROW(call(freesTwice, 0, {}), Misuse);
}

TEST_F(HostTest, OutputSlotIsOptionalWithNoOutputAsked) {
  const Outcome out = call(returnsNothing, 0, {});
  EXPECT_FALSE(out.failed);
  ASSERT_EQ(out.outputs.size(), 1u);
  EXPECT_EQ(out.outputs[0], nullptr);
}

TEST_F(HostTest, WritesThroughAnArgumentReachTheCallersArray) {
  mxArray* a = makeArray(mxDOUBLE_CLASS, {2, 1});
  EXPECT_FALSE(call(fillsInPlace, 0, {a}).failed);
  EXPECT_EQ(mxGetPr(a)[0], 7);
  EXPECT_EQ(mxGetPr(a)[1], 0);
  mxDestroyArray(a);
}

TEST_F(HostTest, ShapesAndSizes) {
  // 64-bit dimensions are kept as given; an empty array can have any of them.
  mxArray* huge = makeArray(mxINT32_CLASS, {mwSize{1} << 33, 0});
  EXPECT_EQ(mxGetDimensions(huge)[0], mwSize{1} << 33);
  EXPECT_EQ(mxGetNumberOfElements(huge), 0u);
  // With nothing stored the host answers 0 and reads no memory.
  EXPECT_EQ(mxGetScalar(huge), 0);
  // Trailing singletons beyond the second dimension are dropped; a vector of
  // one dimension becomes a column.
  const mwSize dims3[3] = {2, 3, 1}, dims1[1] = {4};
  mxArray* a = mxCreateNumericArray(3, dims3, mxDOUBLE_CLASS, mxREAL);
  mxArray* b = mxCreateNumericArray(1, dims1, mxINT32_CLASS, mxREAL);
  EXPECT_EQ(mxGetNumberOfDimensions(a), 2);
  EXPECT_EQ(mxGetNumberOfDimensions(b), 2);
  EXPECT_EQ(mxGetDimensions(b)[1], 1);
  EXPECT_TRUE(mxIsClass(b, "int32"));
  EXPECT_FALSE(mxIsClass(b, "double"));
  // New arrays are zero-filled; a duplicate is a deep copy.
  static_cast<std::int32_t*>(mxGetData(b))[3] = -5;
  mxArray* c = mxDuplicateArray(b);
  // Changing the source after copying shows that the two do not share storage; c must still hold
  // -5.
  static_cast<std::int32_t*>(mxGetData(b))[3] = 9;
  EXPECT_EQ(static_cast<std::int32_t*>(mxGetData(c))[3], -5);
  // Index 5 is the last of the 2 x 3 elements.
  EXPECT_EQ(mxGetPr(a)[5], 0);
  for (mxArray* x : {huge, a, b, c}) mxDestroyArray(x);
}

TEST_F(HostTest, AllocationPastTheLimitIsTheHostsError) {
  setAllocationLimit(1024);
  // Captures nothing, so it converts to the plain function pointer call takes. It asks for 100 *
  // 100 * 8 = 80000 bytes, far over the 1024 allowed.
  const auto big = [](int, mxArray* plhs[], int, const mxArray*[]) {
    plhs[0] = mxCreateDoubleMatrix(100, 100, mxREAL);
  };
  const Outcome out = call(big, 1, {});
  // The limit is global and outlives the test, so it is put back to its start value before the
  // checks.
  setAllocationLimit(std::size_t{1} << 28);
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.error.id, outOfMemoryId);
}

}  // namespace
}  // namespace orvel::host
