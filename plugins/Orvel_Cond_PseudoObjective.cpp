// [loss, grad] = Orvel_Cond_PseudoObjective(params, nodeFeatures, edgeFeatures, nodeMap, edgeMap,
//                                           nStates, edgeEnds, V, E, Y, instances)
#include "core/threadUse.h"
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
  // The -1 stands for the absent single-instance argument: this gateway takes a list of instances,
  // which is checked separately below.
  gw::ConditionalArgs at{inNodeFeatures, inEdgeFeatures, inNodeMap, inEdgeMap, inNStates,
                         inEdgeEnds,     -1,             inParams,  "params"};
  at.scanMapEntries = false;  // the kernel checks each entry it reads
  at.V = inV;
  at.E = inE;
  // No potentials are passed in, so the rows of nodeMap supply the node count; the rows of
  // nodeFeatures supply the instance count.
  const orvel::ConditionalModel m =
      gw::requireConditionalModel(call, at, gw::rows(call, inNodeMap, "nodeMap"),
                                  gw::rows(call, inNodeFeatures, "nodeFeatures"));
  // Must come before the label loop, which uses each entry less one as an instance index: entry 3
  // checks the labels of zero-based instance 2.
  gw::requireInstances(call, inInstances, m.nInstances);
  const std::int32_t* instances = gw::int32Data(call, inInstances);
  const Index nList = gw::numel(call, inInstances);
  gw::requireLabelShape(call, inY, m.nNodes, m.nInstances);  // also for an empty list
  for (Index k = 0; k < nList; ++k)
    gw::requireLabels(call, inY, m.nStates, m.nNodes, m.nInstances, instances[k] - 1);

  const Index nParams = gw::numel(call, inParams);
  // The same threads object goes to the slot count and to the kernel, and nSlots sizes the
  // scratch. The three must stay in step, or the kernel would run with more slots than the memory
  // was sized for.
  const orvel::ThreadUse threads(orvel::configuredThreadCount());
  const Index nSlots = orvel::pseudoObjectiveSlots(nList, nParams, threads);
  double* loss = gw::createDouble(call, 0, 1, 1);
  double* grad = gw::createDouble(call, 1, nParams, 1);
  double* scratch = gw::scratch<double>(
      call, orvel::pseudoObjectiveScratch(nParams, m.maxState, m.nNodeFeatures, m.nEdgeFeatures,
                                          nSlots));
  bool interrupted = false;
  const bool entriesInRange = orvel::pseudoObjective(
      m, gw::doubleData(call, inParams), nParams, gw::int32Data(call, inY), instances, nList,
      nSlots, loss, grad, scratch, gw::hostInterrupt(), threads, &interrupted);
  // Tested before entriesInRange, so a cancelled run is reported as interrupted whatever the other
  // flag holds. Neither failure returns, so an incomplete loss or grad does not reach the caller.
  if (interrupted) gw::failInterrupted(call);
  if (!entriesInRange) gw::failMapEntry(call, 2, at, m, {inY, instances, nList});
  gw::finish(call);
}
