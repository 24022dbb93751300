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
  gw::ConditionalArgs at{inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates,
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
  at.scanMapEntries = false;
  at.V = inV;
  at.E = inE;
  std::int32_t i = 0;
  const orvel::ConditionalModel m =
      gw::requireConditionalModel(call, at, gw::rows(call, inNodePot, "nodePot"),
                                  gw::rows(call, inNodeFeatures, "nodeFeatures"), &i);
  gw::requireTables(call, inNodePot, "nodePot", inEdgePot, "edgePot", m);
  gw::requireLabels(call, inY, m.nStates, m.nNodes, m.nInstances, i);
  if (scanFirst) gw::requirePseudoMaps(call, at, m, inY, i);

  double* loss = gw::writableDouble(call, inLoss, 0);
  double* grad = gw::writableDouble(call, inGrad, 1);
  double* condDist = gw::scratch<double>(call, m.maxState);
  double lossCopy = *loss;
  double* gradCopy = grad;
  if (copyGrad) {
    gradCopy = gw::scratch<double>(call, nParams);
    for (Index p = 0; p < nParams; ++p) gradCopy[p] = grad[p];
  }
  const bool entriesInRange = orvel::accumulatePseudoLossChecked(
      m, gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
      gw::int32Data(call, inY), i, nParams, &lossCopy, gradCopy, condDist);
  const std::int32_t instance = i + 1;
  if (!entriesInRange) gw::failMapEntry(call, nlhs == 0 ? 0 : 2, at, m, {inY, &instance, 1});
  *loss = lossCopy;
  if (copyGrad)
    for (Index p = 0; p < nParams; ++p) grad[p] = gradCopy[p];
  gw::finish(call);
}
