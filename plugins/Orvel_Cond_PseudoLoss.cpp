// Orvel_Cond_PseudoLoss(loss, grad, i, nodePot, edgePot, edgeEnds, V, E, nStates, nodeMap,
//                       edgeMap, nodeFeatures, edgeFeatures, Y)   adds into loss, grad in place
// [loss, grad] = Orvel_Cond_PseudoLoss(...)                      returns updated copies
#include "kernels/conditional/accumulatePseudoLoss.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inLoss, inGrad, inI, inNodePot, inEdgePot, inEdgeEnds, inV, inE, inNStates, inNodeMap,
           inEdgeMap, inNodeFeatures, inEdgeFeatures, inY, nArgs };
constexpr char classMessage[] = "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call =
      gw::begin("Cond_PseudoLoss", nlhs, plhs, nrhs, prhs, nArgs, 2,
                {inI, inEdgeEnds, inV, inE, inNStates, inNodeMap, inEdgeMap, inY}, classMessage);
  gw::requireRealDouble(call, inLoss, "loss");
  gw::requireRealDouble(call, inGrad, "grad");
  gw::requireNonEmpty(call, inLoss, "loss");
  gw::ConditionalArgs model{inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates,
                            inEdgeEnds,     inI,            inGrad,    "grad"};
  // Only the map entries the kernel reads are checked, in either form. The
  // kernel checks them as it reads them, on arrays that a refused call may
  // drop: the functional form's output copies, or for the in-place form a
  // scratch copy of grad where that costs less than scanning the entries
  // first (a gradient of a few tied parameters, not one of a parameter per
  // entry); otherwise the entries it will read are scanned first.
  const Index nParams = gw::numel(call, inGrad);
  const Index mapEntries = gw::numel(call, inNodeMap) + gw::numel(call, inEdgeMap);
  const bool copyGrad = nlhs == 0 && 4 * nParams <= mapEntries;
  const bool scanFirst = nlhs == 0 && !copyGrad;
  model.scanMapEntries = false;
  const gw::ConditionalSizes z =
      gw::requireConditionalModel(call, model, gw::rows(call, inNodePot, "nodePot"),
                                  gw::rows(call, inNodeFeatures, "nodeFeatures"));
  gw::requireIncidence(call, inV, inE, inEdgeEnds, z.nNodes, z.nEdges);
  gw::requireTables(call, inNodePot, "nodePot", inEdgePot, "edgePot", z);
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  gw::requireLabels(call, inY, nStates, z.nNodes, z.nInstances, z.t);
  if (scanFirst) gw::requirePseudoMaps(call, model, z, inY, z.t);

  double* loss = gw::writableDouble(call, inLoss, 0);
  double* grad = gw::writableDouble(call, inGrad, 1);
  double* condDist = gw::scratch<double>(call, z.maxState);
  double lossCopy = *loss;
  double* gradCopy = grad;
  if (copyGrad) {
    gradCopy = gw::scratch<double>(call, nParams);
    for (Index p = 0; p < nParams; ++p) gradCopy[p] = grad[p];
  }
  const bool entriesInRange = orvel::accumulatePseudoLossChecked(
      &lossCopy, gradCopy, nParams, gw::doubleData(call, inNodePot),
      gw::doubleData(call, inEdgePot), gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inV),
      gw::int32Data(call, inE), nStates, gw::int32Data(call, inNodeMap),
      gw::int32Data(call, inEdgeMap), gw::doubleData(call, inNodeFeatures),
      gw::doubleData(call, inEdgeFeatures), gw::int32Data(call, inY), z.nNodes, z.nEdges,
      z.maxState, z.nInstances, z.nNodeFeatures, z.nEdgeFeatures, z.t, condDist);
  const std::int32_t instance = z.t + 1;
  if (!entriesInRange) gw::failMapEntry(call, nlhs == 0 ? 0 : 2, model, z, {inY, &instance, 1});
  *loss = lossCopy;
  if (copyGrad)
    for (Index p = 0; p < nParams; ++p) grad[p] = gradCopy[p];
  gw::finish(call);
}
