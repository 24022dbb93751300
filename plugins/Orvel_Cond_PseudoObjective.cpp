// [loss, grad] = Orvel_Cond_PseudoObjective(params, nodeFeatures, edgeFeatures, nodeMap, edgeMap,
//                                           nStates, edgeEnds, V, E, Y, instances)
#include "core/threads.h"
#include "kernels/conditional/pseudoObjective.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inParams, inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates, inEdgeEnds,
           inV, inE, inY, inInstances, nArgs };
constexpr char classMessage[] =
    "nodeMap, edgeMap, nStates, edgeEnds, V, E, Y, instances must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call = gw::begin("Cond_PseudoObjective", nlhs, plhs, nrhs, prhs, nArgs, 2,
                            {inNodeMap, inEdgeMap, inNStates, inEdgeEnds, inV, inE, inY,
                             inInstances},
                            classMessage);
  gw::requireRealDouble(call, inParams, "params");
  gw::ConditionalArgs model{inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates,
                            inEdgeEnds,     -1,             inParams,  "params"};
  model.scanMapEntries = false;  // the kernel checks each entry it reads
  const gw::ConditionalSizes z =
      gw::requireConditionalModel(call, model, gw::rows(call, inNodeMap, "nodeMap"),
                                  gw::rows(call, inNodeFeatures, "nodeFeatures"));
  gw::requireIncidence(call, inV, inE, inEdgeEnds, z.nNodes, z.nEdges);
  gw::requireInstances(call, inInstances, z.nInstances);
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  const std::int32_t* instances = gw::int32Data(call, inInstances);
  const Index nList = gw::numel(call, inInstances);
  gw::requireLabelShape(call, inY, z.nNodes, z.nInstances);  // also for an empty list
  for (Index k = 0; k < nList; ++k)
    gw::requireLabels(call, inY, nStates, z.nNodes, z.nInstances, instances[k] - 1);

  const Index nParams = gw::numel(call, inParams);
  const int nThreads = orvel::configuredThreadCount();
  const Index nSlots = orvel::pseudoObjectiveSlots(nList, nParams, nThreads);
  double* loss = gw::createDouble(call, 0, 1, 1);
  double* grad = gw::createDouble(call, 1, nParams, 1);
  double* scratch =
      gw::scratch<double>(call, orvel::pseudoObjectiveScratch(nParams, z.maxState, z.nNodeFeatures,
                                                         z.nEdgeFeatures, nSlots));
  bool interrupted = false;
  const bool entriesInRange = orvel::pseudoObjective(
      gw::doubleData(call, inParams), nParams, gw::doubleData(call, inNodeFeatures),
      gw::doubleData(call, inEdgeFeatures), gw::int32Data(call, inNodeMap),
      gw::int32Data(call, inEdgeMap), nStates, gw::int32Data(call, inEdgeEnds),
      gw::int32Data(call, inV), gw::int32Data(call, inE), gw::int32Data(call, inY), instances,
      nList, z.nNodes, z.nEdges, z.maxState, z.nInstances, z.nNodeFeatures, z.nEdgeFeatures,
      nThreads, nSlots, loss, grad, scratch, gw::hostInterrupt(), &interrupted);
  if (interrupted) gw::failInterrupted(call);
  if (!entriesInRange) gw::failMapEntry(call, 2, model, z, {inY, instances, nList});
  gw::finish(call);
}
