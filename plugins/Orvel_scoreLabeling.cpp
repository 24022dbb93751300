// logPot = Orvel_scoreLabeling(y, nodePot, edgePot, edgeEnds)
#include "kernels/graph/labelingLogPotential.h"
#include "mex/gateway.h"

namespace {
enum Arg { inY, inNodePot, inEdgePot, inEdgeEnds, nArgs };
constexpr char classMessage[] = "y, edgeEnds must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  using orvel::Index;
  gw::Call call = gw::begin("scoreLabeling", nlhs, plhs, nrhs, prhs, nArgs, 1);
  gw::requireInt32(call, {inY, inEdgeEnds}, classMessage);
  gw::requireRealDouble(call, inNodePot, "nodePot");
  gw::requireRealDouble(call, inEdgePot, "edgePot");

  const std::int32_t nNodes = gw::rows(call, inNodePot, "nodePot");
  const std::int32_t maxState = gw::cols(call, inNodePot, "nodePot");
  const std::int32_t nEdges = gw::rows(call, inEdgeEnds, "edgeEnds");
  // There is no nStates here: a label is only held to the table's width.
  // A trailing zero dimension (nNodes x maxState x 0) leaves no elements.
  gw::requireElements(call, inNodePot, "nodePot", Index{nNodes} * maxState, "nNodes*maxState");
  gw::requireElements(call, inY, "y", nNodes, "nNodes");
  gw::requireRange(call, inY, "y", nNodes, 1, maxState, 0, "labelOutOfRange", "1..maxState");
  gw::requireElements(call, inEdgePot, "edgePot", gw::shapeElements({maxState, maxState, nEdges}),
                      "maxState*maxState*nEdges");
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);

  double* logPot = gw::createDouble(call, 0, 1, 1);
  orvel::labelingLogPotential(gw::int32Data(call, inY), gw::doubleData(call, inNodePot),
                              gw::doubleData(call, inEdgePot), gw::int32Data(call, inEdgeEnds),
                              nNodes, maxState, nEdges, logPot);
  gw::finish(call);
}
