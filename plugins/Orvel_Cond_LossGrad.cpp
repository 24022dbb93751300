// Orvel_Cond_LossGrad(grad, i, nodeBel, edgeBel, edgeEnds, nStates, nodeMap, edgeMap,
//                     nodeFeatures, edgeFeatures, Y)         adds into grad in place
// grad = Orvel_Cond_LossGrad(...)                            returns an updated copy
#include "kernels/conditional/accumulateLossGradient.h"
#include "mex/gateway.h"

namespace {
enum Arg { inGrad, inI, inNodeBel, inEdgeBel, inEdgeEnds, inNStates, inNodeMap, inEdgeMap,
           inNodeFeatures, inEdgeFeatures, inY, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::Call call = gw::begin("Cond_LossGrad", nlhs, plhs, nrhs, prhs, nArgs, 1);
  gw::requireInt32(call, {inI, inEdgeEnds, inNStates, inNodeMap, inEdgeMap, inY}, classMessage);
  gw::requireRealDouble(call, inGrad, "grad");
  gw::requireRealDouble(call, inNodeBel, "nodeBel");
  gw::requireRealDouble(call, inEdgeBel, "edgeBel");
  gw::requireRealDouble(call, inNodeFeatures, "nodeFeatures");
  gw::requireRealDouble(call, inEdgeFeatures, "edgeFeatures");

  const std::int32_t nInstances = gw::rows(call, inY, "Y");
  const std::int32_t nNodeFeatures = gw::cols(call, inNodeFeatures, "nodeFeatures");
  const std::int32_t nNodes = gw::rows(call, inNodeBel, "nodeBel");
  const std::int32_t nEdgeFeatures = gw::cols(call, inEdgeFeatures, "edgeFeatures");
  const std::int32_t nEdges = gw::rows(call, inEdgeEnds, "edgeEnds");
  const std::int32_t t = gw::instanceIndex(call, inI, nInstances);
  const std::int32_t maxState = gw::requireStateCountsMax(call, inNStates, nNodes);
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);
  const orvel::Index S = maxState;
  gw::requireElements(call, inNodeBel, "nodeBel", orvel::Index{nNodes} * S, "nNodes*maxState");
  gw::requireElements(call, inEdgeBel, "edgeBel", gw::shapeElements({S, S, nEdges}), "maxState*maxState*nEdges");
  gw::requireFeatures(call, inNodeFeatures, "nodeFeatures", nInstances, nNodeFeatures, nNodes,
                      "nInstances*nNodeFeatures*nNodes");
  gw::requireFeatures(call, inEdgeFeatures, "edgeFeatures", nInstances, nEdgeFeatures, nEdges,
                      "nInstances*nEdgeFeatures*nEdges");
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  const std::int32_t* edgeEnds = gw::int32Data(call, inEdgeEnds);
  gw::requireLabels(call, inY, nStates, nNodes, nInstances, t);
  gw::requireNodeMap(call, inNodeMap, nStates, nNodes, maxState, nNodeFeatures, inGrad, "grad");
  gw::requireEdgeMap(call, inEdgeMap, nStates, edgeEnds, nEdges, maxState, nEdgeFeatures, inGrad,
                     "grad");

  double* grad = gw::writableDouble(call, inGrad, 0);
  orvel::accumulateLossGradient(grad, gw::doubleData(call, inNodeBel),
                                gw::doubleData(call, inEdgeBel), edgeEnds, nStates,
                                gw::int32Data(call, inNodeMap), gw::int32Data(call, inEdgeMap),
                                gw::doubleData(call, inNodeFeatures),
                                gw::doubleData(call, inEdgeFeatures), gw::int32Data(call, inY),
                                nNodes, nEdges, maxState, nInstances, nNodeFeatures,
                                nEdgeFeatures, t);
  gw::finish(call);
}
