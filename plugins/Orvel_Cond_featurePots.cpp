// [nodePot, edgePot] = Orvel_Cond_featurePots(params, nodeFeatures, edgeFeatures, nodeMap,
//                                             edgeMap, nStates, edgeEnds, i)
#include "kernels/conditional/featurePotentials.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inParams, inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds,
           inI, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, nodeMap, edgeMap, i must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Cond_featurePots", nlhs, plhs, nrhs, prhs, nArgs, 2,
                            {inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI}, classMessage);
  gw::requireRealDouble(call, inParams, "params");
  // The parameter vector takes the place that grad has in the accumulating gateways, since the map
  // entries index it in the same way.
  gw::ConditionalArgs at{inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates,
                         inEdgeEnds,     inI,            inParams,  "params"};
  at.scanMapEntries = false;  // the kernel checks each entry as it reads it
  std::int32_t i = 0;
  // There is no table of beliefs or potentials to measure, so the node count comes from the rows
  // of nodeMap.
  const orvel::ConditionalModel m =
      gw::requireConditionalModel(call, at, gw::rows(call, inNodeMap, "nodeMap"),
                                  gw::rows(call, inNodeFeatures, "nodeFeatures"), &i);

  // Both tables are sized by maxState, not by each node's own state count, so nodes with fewer
  // states still have full rows.
  double* nodePot = gw::createDouble(call, 0, m.nNodes, m.maxState);
  double* edgePot = gw::createDouble3(call, 1, m.maxState, m.maxState, m.nEdges);
  const bool entriesInRange = orvel::featurePotentialsChecked(
      m, gw::doubleData(call, inParams), gw::numel(call, inParams), i, nodePot, edgePot);
  // The outputs may be partly written by now; failMapEntry ends the call, so finish is reached
  // only when the kernel found its entries in range.
  if (!entriesInRange) gw::failMapEntry(call, 2, at, m);
  gw::finish(call);
}
