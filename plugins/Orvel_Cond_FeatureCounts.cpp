// Orvel_Cond_FeatureCounts(counts, i, y, edgeEnds, nStates, nodeMap, edgeMap,
//                          nodeFeatures, edgeFeatures)        adds into counts in place
// counts = Orvel_Cond_FeatureCounts(...)                      returns an updated copy
#include "kernels/conditional/featureCounts.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inCounts, inI, inY, inEdgeEnds, inNStates, inNodeMap, inEdgeMap, inNodeFeatures,
           inEdgeFeatures, nArgs };
constexpr char classMessage[] = "i, y, edgeEnds, nStates, nodeMap, edgeMap must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Cond_FeatureCounts", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inI, inY, inEdgeEnds, inNStates, inNodeMap, inEdgeMap}, classMessage);
  gw::requireRealDouble(call, inCounts, "counts");
  // y is a row or a column: its longer side is nNodes.
  const std::int32_t yRows = gw::rows(call, inY, "y"), yCols = gw::cols(call, inY, "y");
  if (yRows != 1 && yCols != 1 && gw::numel(call, inY) != 0)
    gw::fail(call, "notVector", "argument %d (y) is %d x %d; it must be a vector of nNodes labels",
             inY + 1, yRows, yCols);
  const std::int32_t nNodes = gw::numel(call, inY) == 0 ? 0 : yRows > yCols ? yRows : yCols;
  std::int32_t i = 0;
  const orvel::ConditionalModel m = gw::requireConditionalModel(
      call, {inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI,
             inCounts, "counts"},
      nNodes, gw::rows(call, inNodeFeatures, "nodeFeatures"), &i);
  gw::requireNodeStates(call, inY, "y", m.nNodes, m.nStates, 1, "labelOutOfRange");

  double* counts = gw::writableDouble(call, inCounts, 0);
  orvel::accumulateFeatureCounts(m, gw::int32Data(call, inY), i, counts);
  gw::finish(call);
}
