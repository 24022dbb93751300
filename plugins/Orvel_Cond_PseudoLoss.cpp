// Orvel_Cond_PseudoLoss(loss, grad, i, nodePot, edgePot, edgeEnds, V, E, nStates, nodeMap,
//                       edgeMap, nodeFeatures, edgeFeatures, Y)   adds into loss, grad in place
// [loss, grad] = Orvel_Cond_PseudoLoss(...)                      returns updated copies
#include "kernels/conditional/accumulatePseudoLoss.h"
#include "mex/gateway.h"

namespace {
enum Arg { inLoss, inGrad, inI, inNodePot, inEdgePot, inEdgeEnds, inV, inE, inNStates, inNodeMap,
           inEdgeMap, inNodeFeatures, inEdgeFeatures, inY, nArgs };
constexpr char classMessage[] = "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::Call call = gw::begin("Cond_PseudoLoss", nlhs, plhs, nrhs, prhs, nArgs, 2);
  gw::requireInt32(call, {inI, inEdgeEnds, inV, inE, inNStates, inNodeMap, inEdgeMap, inY},
                   classMessage);
  gw::requireRealDouble(call, inLoss, "loss");
  gw::requireRealDouble(call, inGrad, "grad");
  gw::requireRealDouble(call, inNodePot, "nodePot");
  gw::requireRealDouble(call, inEdgePot, "edgePot");
  gw::requireRealDouble(call, inNodeFeatures, "nodeFeatures");
  gw::requireRealDouble(call, inEdgeFeatures, "edgeFeatures");
  if (gw::numel(call, inLoss) < 1)
    gw::fail(call, "emptyArgument", "argument %d (loss) is empty; it must hold a scalar",
             inLoss + 1);

  const std::int32_t nInstances = gw::rows(call, inNodeFeatures, "nodeFeatures");
  const std::int32_t nNodeFeatures = gw::cols(call, inNodeFeatures, "nodeFeatures");
  const std::int32_t nNodes = gw::rows(call, inNodePot, "nodePot");
  const std::int32_t nEdgeFeatures = gw::cols(call, inEdgeFeatures, "edgeFeatures");
  const std::int32_t nEdges = gw::rows(call, inEdgeEnds, "edgeEnds");
  const std::int32_t t = gw::instanceIndex(call, inI, nInstances);
  const std::int32_t maxState = gw::requireStateCountsMax(call, inNStates, nNodes);
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);
  gw::requireIncidence(call, inV, inE, inEdgeEnds, nNodes, nEdges);
  const orvel::Index S = maxState;
  gw::requireElements(call, inNodePot, "nodePot", orvel::Index{nNodes} * S, "nNodes*maxState");
  gw::requireElements(call, inEdgePot, "edgePot", gw::shapeElements({S, S, nEdges}), "maxState*maxState*nEdges");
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

  double* loss = gw::writableDouble(call, inLoss, 0);
  double* grad = gw::writableDouble(call, inGrad, 1);
  double* condDist = gw::scratch<double>(call, maxState);
  orvel::accumulatePseudoLoss(loss, grad, gw::doubleData(call, inNodePot),
                              gw::doubleData(call, inEdgePot), edgeEnds, gw::int32Data(call, inV),
                              gw::int32Data(call, inE), nStates, gw::int32Data(call, inNodeMap),
                              gw::int32Data(call, inEdgeMap), gw::doubleData(call, inNodeFeatures),
                              gw::doubleData(call, inEdgeFeatures), gw::int32Data(call, inY),
                              nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures,
                              t, condDist);
  gw::finish(call);
}
