// [nodeBel, sweeps, converged] = Orvel_MaxMarg_Loopy(nodePot, edgePot, edgeEnds, nStates, V, E,
//                                                    maxIter)
#include "core/threads.h"
#include "kernels/messages/loopyMaxProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/sweeps.h"

namespace {
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, V, E, maxIter must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  using orvel::Index;
  gw::Call call = gw::begin("MaxMarg_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 3);
  gw::requireInt32(call, {inEdgeEnds, inNStates, inV, inE, inMaxIter}, classMessage);
  const gw::ModelSizes m =
      gw::requireDecoderModel(call, inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE);
  const std::int32_t maxIter = gw::sweepLimit(call, inMaxIter, "maxIter");

  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  const Index tableSize = Index{m.maxState} * 2 * m.nEdges;
  double* belief = gw::scratch<double>(call, Index{m.maxState} * m.nNodes);
  double* oldMessages = gw::scratch<double>(call, tableSize);
  double* messages = gw::scratch<double>(call, tableSize);
  double* nodeProd = gw::scratch<double>(call, m.maxState);
  const orvel::SweepReport report = orvel::loopyMaxProduct(
      gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
      gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inNStates), gw::int32Data(call, inV),
      gw::int32Data(call, inE), m.nNodes, m.maxState, m.nEdges, maxIter, nodeBel, belief,
      oldMessages, messages, nodeProd, gw::hostInterrupt(), orvel::configuredThreadCount());
  gw::sweepOutputs(call, 1, report);
  gw::finish(call);
}
