// [nodePot, edgePot] = Orvel_Cond_featurePots(params, nodeFeatures, edgeFeatures, nodeMap,
//                                             edgeMap, nStates, edgeEnds, i)
#include "kernels/conditional/featurePotentials.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Checks the arguments of a conditional model, creates both output tables and lets the kernel fill
// them with node and edge potentials. The enumerators are zero-based positions in prhs, so their
// order is the calling convention, and nArgs is the count handed to gw::begin. The sizes in z come
// from requireConditionalModel and drive both the allocations and the kernel call. The kernel's
// boolean result then decides whether the call reports a bad map entry.
enum Arg { inParams, inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds,
           inI, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, nodeMap, edgeMap, i must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Cond_featurePots", nlhs, plhs, nrhs, prhs, nArgs, 2,
                            {inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inI}, classMessage);
  gw::requireRealDouble(call, inParams, "params");
  gw::ConditionalArgs model{inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates,
                            inEdgeEnds,     inI,            inParams,  "params"};
  // Has to be set before requireConditionalModel receives the model. It pairs with the test of
  // entriesInRange below; changing one without the other leaves map entries either checked twice
  // or not reported.
  model.scanMapEntries = false;  // the kernel checks each entry as it reads it
  const gw::ConditionalSizes z =
      gw::requireConditionalModel(call, model, gw::rows(call, inNodeMap, "nodeMap"),
                                  gw::rows(call, inNodeFeatures, "nodeFeatures"));

  double* nodePot = gw::createDouble(call, 0, z.nNodes, z.maxState);
  double* edgePot = gw::createDouble3(call, 1, z.maxState, z.maxState, z.nEdges);
  const bool entriesInRange = orvel::featurePotentialsChecked(
      gw::doubleData(call, inParams), gw::numel(call, inParams),
      gw::doubleData(call, inNodeFeatures), gw::doubleData(call, inEdgeFeatures),
      gw::int32Data(call, inNodeMap), gw::int32Data(call, inEdgeMap),
      gw::int32Data(call, inNStates), gw::int32Data(call, inEdgeEnds), z.nNodes, z.nEdges,
      z.maxState, z.nInstances, z.nNodeFeatures, z.nEdgeFeatures, z.t, nodePot, edgePot);
  // Both outputs already exist here, so a false result must become an error before finish, or the
  // caller would receive tables built from a map with a bad entry.
  if (!entriesInRange) gw::failMapEntry(call, 2, model, z);
  gw::finish(call);
}
