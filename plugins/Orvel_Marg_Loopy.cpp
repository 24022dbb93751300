// [nodeBel, edgeBel, logZ, sweeps, converged] =
//     Orvel_Marg_Loopy(nodePot, edgePot, edgeEnds, nStates, V, E, maxIter)
#include "kernels/messages/loopySumProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/sweeps.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, V, E, maxIter must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Marg_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 5,
                            {inEdgeEnds, inNStates, inV, inE, inMaxIter}, classMessage);
  const gw::ModelSizes m =
      gw::requireDecoderModel(call, inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE);
  const std::int32_t maxIter = gw::sweepLimit(call, inMaxIter, "maxIter");

  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  double* edgeBel = gw::createDouble3(call, 1, m.maxState, m.maxState, m.nEdges);
  double* logZ = gw::createDouble(call, 2, 1, 1);
  const gw::MessageScratch t = gw::messageScratch(call, m);
  double* work = gw::scratch<double>(call, m.maxState);
  const orvel::SweepReport report = orvel::loopySumProduct(
      gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
      gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inNStates), gw::int32Data(call, inV),
      gw::int32Data(call, inE), m.nNodes, m.maxState, m.nEdges, maxIter, nodeBel, edgeBel, logZ,
      t.belief, t.oldMessages, t.messages, t.nodeProd, work, gw::hostInterrupt());
  gw::sweepOutputs(call, 3, report);
  gw::finish(call);
}
