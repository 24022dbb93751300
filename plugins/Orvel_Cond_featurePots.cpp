// [nodePot, edgePot] = Orvel_Cond_featurePots(params, nodeFeatures, edgeFeatures, nodeMap,
//                                             edgeMap, nStates, edgeEnds, i)
#include "kernels/conditional/featurePotentials.h"
#include "mex/gateway.h"

namespace {
enum Arg { inParams, inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds,
           inI, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, nodeMap, edgeMap, i must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::Call call = gw::begin("Cond_featurePots", nlhs, plhs, nrhs, prhs, nArgs, 2);
  gw::requireInt32(call, {inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI}, classMessage);
  gw::requireRealDouble(call, inParams, "params");
  gw::requireRealDouble(call, inNodeFeatures, "nodeFeatures");
  gw::requireRealDouble(call, inEdgeFeatures, "edgeFeatures");

  const std::int32_t nNodes = gw::rows(call, inNodeMap, "nodeMap");
  const std::int32_t nEdges = gw::rows(call, inEdgeEnds, "edgeEnds");
  const std::int32_t nInstances = gw::rows(call, inNodeFeatures, "nodeFeatures");
  const std::int32_t nNodeFeatures = gw::cols(call, inNodeFeatures, "nodeFeatures");
  const std::int32_t nEdgeFeatures = gw::cols(call, inEdgeFeatures, "edgeFeatures");
  const std::int32_t t = gw::instanceIndex(call, inI, nInstances);
  const std::int32_t maxState = gw::requireStateCountsMax(call, inNStates, nNodes);
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);
  gw::requireFeatures(call, inNodeFeatures, "nodeFeatures", nInstances, nNodeFeatures, nNodes,
                      "nInstances*nNodeFeatures*nNodes");
  gw::requireFeatures(call, inEdgeFeatures, "edgeFeatures", nInstances, nEdgeFeatures, nEdges,
                      "nInstances*nEdgeFeatures*nEdges");
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  const std::int32_t* edgeEnds = gw::int32Data(call, inEdgeEnds);
  gw::requireNodeMap(call, inNodeMap, nStates, nNodes, maxState, nNodeFeatures, inParams,
                     "params");
  gw::requireEdgeMap(call, inEdgeMap, nStates, edgeEnds, nEdges, maxState, nEdgeFeatures,
                     inParams, "params");

  double* nodePot = gw::createDouble(call, 0, nNodes, maxState);
  double* edgePot = gw::createDouble3(call, 1, maxState, maxState, nEdges);
  orvel::featurePotentials(gw::doubleData(call, inParams), gw::doubleData(call, inNodeFeatures),
                           gw::doubleData(call, inEdgeFeatures), gw::int32Data(call, inNodeMap),
                           gw::int32Data(call, inEdgeMap), nStates, edgeEnds, nNodes, nEdges,
                           maxState, nInstances, nNodeFeatures, nEdgeFeatures, t, nodePot,
                           edgePot);
  gw::finish(call);
}
