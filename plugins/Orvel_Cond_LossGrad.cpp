// Orvel_Cond_LossGrad(grad, i, nodeBel, edgeBel, edgeEnds, nStates, nodeMap, edgeMap,
//                     nodeFeatures, edgeFeatures, Y)         adds into grad in place
// grad = Orvel_Cond_LossGrad(...)                            returns an updated copy
#include "kernels/conditional/accumulateLossGradient.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Zero-based positions in prhs, in the order of the call; nArgs comes last and so equals their
// count, 11.
enum Arg { inGrad, inI, inNodeBel, inEdgeBel, inEdgeEnds, inNStates, inNodeMap, inEdgeMap,
           inNodeFeatures, inEdgeFeatures, inY, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Cond_LossGrad", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inI, inEdgeEnds, inNStates, inNodeMap, inEdgeMap, inY}, classMessage);
  gw::requireRealDouble(call, inGrad, "grad");
  // nNodes is taken from the rows of nodeBel and nInstances from those of Y. scanMapEntries keeps
  // its default, true, so the map entries of existing states are compared with numel(grad) here,
  // before the kernel uses them as positions in grad.
  const gw::ConditionalSizes z = gw::requireConditionalModel(
      call, {inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI,
             inGrad, "grad"},
      gw::rows(call, inNodeBel, "nodeBel"), gw::rows(call, inY, "Y"));
  gw::requireTables(call, inNodeBel, "nodeBel", inEdgeBel, "edgeBel", z);
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  // Only row t of Y is checked, the row of instance i: i = 3 gives t = 2.
  gw::requireLabels(call, inY, nStates, z.nNodes, z.nInstances, z.t);

  // Taken after the last check: with no output asked for, the kernel adds straight into the
  // caller's grad, and a call refused above must leave it unchanged.
  double* grad = gw::writableDouble(call, inGrad, 0);
  orvel::accumulateLossGradient(grad, gw::doubleData(call, inNodeBel),
                                gw::doubleData(call, inEdgeBel), gw::int32Data(call, inEdgeEnds),
                                nStates, gw::int32Data(call, inNodeMap),
                                gw::int32Data(call, inEdgeMap),
                                gw::doubleData(call, inNodeFeatures),
                                gw::doubleData(call, inEdgeFeatures), gw::int32Data(call, inY),
                                z.nNodes, z.nEdges, z.maxState, z.nInstances, z.nNodeFeatures,
                                z.nEdgeFeatures, z.t);
  gw::finish(call);
}
