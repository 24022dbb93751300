// [nodeBel, sweeps, converged] = Orvel_MaxMarg_TreeWeighted(nodePot, edgePot, edgeEnds, nStates,
//                                                           V, E, maxIter, edgeWeights)
#include "core/threads.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/sweeps.h"

namespace {
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, inWeights, nArgs };
constexpr char classMessage[] = "edgeEnds, nStates, V, E, maxIter must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  using orvel::Index;
  gw::Call call = gw::begin("MaxMarg_TreeWeighted", nlhs, plhs, nrhs, prhs, nArgs, 3);
  gw::requireInt32(call, {inEdgeEnds, inNStates, inV, inE, inMaxIter}, classMessage);
  const gw::ModelSizes m =
      gw::requireDecoderModel(call, inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE);
  const std::int32_t maxIter = gw::sweepLimit(call, inMaxIter, "maxIter");
  gw::requirePositive(call, inWeights, "edgeWeights", m.nEdges, "nEdges");

  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  const Index tableSize = Index{m.maxState} * 2 * m.nEdges;
  const std::int32_t* V = gw::int32Data(call, inV);
  const Index degree = orvel::longestGroup(V, m.nNodes);
  double* belief = gw::scratch<double>(call, Index{m.maxState} * m.nNodes);
  double* oldMessages = gw::scratch<double>(call, tableSize);
  double* messages = gw::scratch<double>(call, tableSize);
  double* nodeProd = gw::scratch<double>(call, m.maxState);
  double* work = gw::scratch<double>(call, (1 + degree) * m.maxState);
  Index* columns = gw::scratch<Index>(call, degree);
  const orvel::SweepReport report = orvel::treeReweightedMaxProduct(
      gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
      gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inNStates), V,
      gw::int32Data(call, inE), gw::doubleData(call, inWeights), m.nNodes, m.maxState, m.nEdges,
      maxIter, nodeBel, belief, oldMessages, messages, nodeProd, work, columns,
      gw::hostInterrupt(), orvel::configuredThreadCount());
  gw::sweepOutputs(call, 1, report);
  gw::finish(call);
}
