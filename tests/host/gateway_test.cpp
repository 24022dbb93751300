// The shared gateway steps of mex/, run through the stand-in host: the limits
// of what one call holds, the warning for a transposed edge list, and checks
// whose fault only shows on sizes no test can allocate.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host.h"
#include "mex/gateway.h"

namespace orvel::host {
namespace {

namespace gw = orvel::mex;
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

mxArray* ints(const std::vector<mwSize>& dims, const std::vector<std::int32_t>& values) {
  mxArray* a = makeArray(mxINT32_CLASS, dims);
  std::copy(values.begin(), values.end(), static_cast<std::int32_t*>(mxGetData(a)));
  return a;
}
mxArray* reals(const std::vector<mwSize>& dims, double value = 1) {
  mxArray* a = makeArray(mxDOUBLE_CLASS, dims);
  std::fill(mxGetPr(a), mxGetPr(a) + mxGetNumberOfElements(a), value);
  return a;
}

// A built plug-in of the stand-in host, by its name after "Orvel_".
MexFunction plugin(const char* name) {
  const std::string path = std::string(ORVEL_HOST_PLUGIN_DIR) + "/Orvel_" + name + ".mex";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
  return lib == nullptr ? nullptr : reinterpret_cast<MexFunction>(dlsym(lib, "mexFunction"));
}

Outcome callAndRelease(MexFunction f, int nlhs, const std::vector<mxArray*>& args) {
  const Outcome out = call(f, nlhs, std::vector<const mxArray*>(args.begin(), args.end()));
  for (mxArray* o : out.outputs) mxDestroyArray(o);
  for (mxArray* a : args) mxDestroyArray(a);
  return out;
}

struct GatewayTest : ::testing::Test {
  void TearDown() override {
    EXPECT_EQ(liveArrays(), 0u);
    EXPECT_EQ(liveBlocks(), 0u);
  }
};

// Gateways that hold one more scratch block, or one more output nobody asked
// for, than a call has room for.
void tooMuchScratch(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("test", nlhs, plhs, nrhs, prhs, 0, 1);
  for (int k = 0; k <= gw::maxHeld; ++k) gw::scratch<double>(call, 4);
  gw::finish(call);
}
void tooManyDropped(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("test", nlhs, plhs, nrhs, prhs, 0, gw::maxHeld + 2);
  for (int k = 0; k < gw::maxHeld + 2; ++k) gw::createDouble(call, k, 1, 1);
  gw::finish(call);
}
void fullButNotOver(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("test", nlhs, plhs, nrhs, prhs, 0, gw::maxHeld + 1);
  for (int k = 0; k < gw::maxHeld; ++k) gw::scratch<double>(call, 1);
  for (int k = 0; k < gw::maxHeld + 1; ++k) gw::createDouble(call, k, 1, 1);
  gw::finish(call);
}

TEST_F(GatewayTest, HeldSlotsAreBoundedAndAFullCallReleasesAll) {
  for (const MexFunction f : {tooMuchScratch, tooManyDropped}) {
    const Outcome out = call(f, 0, {});
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.error.id, "Orvel:test:tooManyHeld");
  }
  const Outcome out = call(fullButNotOver, 0, {});
  EXPECT_FALSE(out.failed) << out.error.message;
  for (mxArray* o : out.outputs) mxDestroyArray(o);
}

TEST_F(GatewayTest, CountsInMessagesAgreeWithTheirNouns) {
  const Outcome one = callAndRelease(plugin("Move_CutWeights"), 0,
                                     {reals({3, 1}), reals({2, 2, 1}), ints({1, 2}, {1, 2})});
  EXPECT_EQ(one.error.message, "argument 1 (moveNodeEnergy) has 1 column; it needs 2");
  const Outcome two = callAndRelease(plugin("Move_CutWeights"), 2,
                                     {reals({3, 2}), reals({2, 2, 1}), ints({1, 2}, {1, 2})});
  EXPECT_EQ(two.error.message, "gives at most 1 output; 2 were asked for");
  const Outcome few = callAndRelease(plugin("scoreLabeling"), 1,
                                     {ints({1, 1}, {1}), reals({2, 2}), reals({2, 2}),
                                      ints({1, 2}, {1, 2})});
  EXPECT_EQ(few.error.message, "argument 1 (y) has 1 element; it needs nNodes = 2");
}

// edgeEnds of 2 rows and more columns: a valid 2-edge list, with a warning.
TEST_F(GatewayTest, TransposedEdgeListWarnsAndIsStillRead) {
  const Outcome out = callAndRelease(plugin("buildIncidence"), 2,
                                     {ints({2, 3}, {1, 2, 2, 3, 3, 1}), ints({1, 1}, {3})});
  ASSERT_FALSE(out.failed) << out.error.message;
  ASSERT_EQ(out.warnings.size(), 1u);
  EXPECT_EQ(out.warnings[0].id, "Orvel:buildIncidence:edgeEndsTransposed");
  EXPECT_NE(out.warnings[0].message.find("argument 1 (edgeEnds) is 2 x 3: it is read as 2 edges"),
            std::string::npos)
      << out.warnings[0].message;
  EXPECT_EQ(callAndRelease(plugin("buildIncidence"), 2,
                           {ints({2, 2}, {1, 2, 2, 3}), ints({1, 1}, {3})})
                .warnings.size(),
            0u);
}

// With no edge features, maxState*maxState*nEdges*0 is 0 however large
// maxState is, even where maxState*maxState*nEdges alone passes 2^63: a model with an nStates entry near 2^31 passes the map checks
// and meets the host's allocation limit, or the check of the short argument.
TEST_F(GatewayTest, ZeroFeatureCountNeedsNoMapEntries) {
  const auto model = [] {
    return std::vector<mxArray*>{reals({0, 0}),       reals({1, 0, 1}), reals({1, 0, 4}),
                                 ints({1, 0}, {}),    ints({0, 0}, {}), ints({1, 1}, {int32Max}),
                                 ints({4, 2}, std::vector<std::int32_t>(8, 1)), ints({1, 1}, {1})};
  };
  const Outcome pots = callAndRelease(plugin("Cond_featurePots"), 2, model());
  EXPECT_EQ(pots.error.id, outOfMemoryId) << pots.error.message;

  // LossGrad: nodeBel is one element short of nNodes*maxState.
  std::vector<mxArray*> m = model();
  const std::vector<mxArray*> loss{reals({1, 1}), m[7], reals({1, 1}), reals({1, 1}), m[6],
                                   m[5], m[3], m[4], m[1], m[2], ints({1, 1}, {1})};
  mxDestroyArray(m[0]);
  const Outcome grad = callAndRelease(plugin("Cond_LossGrad"), 0, loss);
  EXPECT_EQ(grad.error.id, "Orvel:Cond_LossGrad:tooFewElements");
  EXPECT_NE(grad.error.message.find("argument 3 (nodeBel)"), std::string::npos)
      << grad.error.message;
}

}  // namespace
}  // namespace orvel::host
