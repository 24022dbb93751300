// Orvel_Cond_LossGrad(grad, i, nodeBel, edgeBel, edgeEnds, nStates, nodeMap, edgeMap,
//                     nodeFeatures, edgeFeatures, Y)         adds into grad in place
// grad = Orvel_Cond_LossGrad(...)                            returns an updated copy
#include "kernels/conditional/accumulateLossGradient.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inGrad, inI, inNodeBel, inEdgeBel, inEdgeEnds, inNStates, inNodeMap, inEdgeMap,
           inNodeFeatures, inEdgeFeatures, inY, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Cond_LossGrad", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inI, inEdgeEnds, inNStates, inNodeMap, inEdgeMap, inY}, classMessage);
  gw::requireRealDouble(call, inGrad, "grad");
  std::int32_t i = 0;
  // The rows of nodeBel give the node count and the rows of Y the instance count; the checks that
  // follow measure the other arrays against m. The call also fills i, which is zero-based from
  // here on.
  const orvel::ConditionalModel m = gw::requireConditionalModel(
      call, {inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI,
             inGrad, "grad"},
      gw::rows(call, inNodeBel, "nodeBel"), gw::rows(call, inY, "Y"), &i);
  gw::requireTables(call, inNodeBel, "nodeBel", inEdgeBel, "edgeBel", m);
  // Uses the i set above, so it must follow the model check.
  gw::requireLabels(call, inY, m.nStates, m.nNodes, m.nInstances, i);

  // Taken only after the checks above have passed: with no output requested this is the caller's
  // own array, and a refusal once the kernel had begun adding would leave it half updated.
  double* grad = gw::writableDouble(call, inGrad, 0);
  orvel::accumulateLossGradient(m, gw::doubleData(call, inNodeBel),
                                gw::doubleData(call, inEdgeBel), gw::int32Data(call, inY), i,
                                grad);
  gw::finish(call);
}
