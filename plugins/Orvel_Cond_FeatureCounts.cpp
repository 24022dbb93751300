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
  const gw::ConditionalSizes z = gw::requireConditionalModel(
      call, {inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI,
             inCounts, "counts"},
      nNodes, gw::rows(call, inNodeFeatures, "nodeFeatures"));
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  gw::requireNodeStates(call, inY, "y", z.nNodes, nStates, 1, "labelOutOfRange");

  double* counts = gw::writableDouble(call, inCounts, 0);
  orvel::accumulateFeatureCounts(counts, gw::int32Data(call, inY), gw::int32Data(call, inEdgeEnds),
                                 gw::int32Data(call, inNodeMap), gw::int32Data(call, inEdgeMap),
                                 gw::doubleData(call, inNodeFeatures),
                                 gw::doubleData(call, inEdgeFeatures), z.nNodes, z.nEdges,
                                 z.maxState, z.nInstances, z.nNodeFeatures, z.nEdgeFeatures, z.t);
  gw::finish(call);
}
