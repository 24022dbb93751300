// nodeBel = Orvel_MaxMarg_Loopy(nodePot, edgePot, edgeEnds, nStates, V, E, maxIter)
#include "kernels/messages/loopyMaxProduct.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, V, E, maxIter must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call = gw::begin("MaxMarg_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inEdgeEnds, inNStates, inV, inE, inMaxIter}, classMessage);
  const gw::ModelSizes m =
      gw::requireDecoderModel(call, inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE);
  const std::int32_t maxIter = gw::sweepLimit(call, inMaxIter, "maxIter");

  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  const Index tableSize = Index{m.maxState} * 2 * m.nEdges;
  double* belief = gw::scratch<double>(call, Index{m.maxState} * m.nNodes);
  double* oldMessages = gw::scratch<double>(call, tableSize);
  double* messages = gw::scratch<double>(call, tableSize);
  double* nodeProd = gw::scratch<double>(call, m.maxState);
  orvel::loopyMaxProduct(gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
                         gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inNStates),
                         gw::int32Data(call, inV), gw::int32Data(call, inE), m.nNodes,
                         m.maxState, m.nEdges, maxIter, nodeBel, belief, oldMessages, messages,
                         nodeProd);
  gw::finish(call);
}
