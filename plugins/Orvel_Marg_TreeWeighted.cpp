// [nodeBel, edgeBel, logZ, sweeps, converged] =
//     Orvel_Marg_TreeWeighted(nodePot, edgePot, edgeEnds, nStates, V, E, maxIter, edgeWeights
//                             [, damping])
#include "core/threads.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "kernels/messages/treeReweightedSumProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/sweeps.h"

namespace {
namespace gw = orvel::mex;
enum Arg {
  inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, inWeights, nArgs,
  inDamping = nArgs
};
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::DecoderStart d = gw::beginDecoder("Marg_TreeWeighted", nlhs, plhs, nrhs, prhs, nArgs, 5);
  gw::Call& call = d.call;
  const gw::ModelSizes& m = d.m;
  gw::requirePositive(call, inWeights, "edgeWeights", m.nEdges, "nEdges");
  const double damping = gw::dampingFactor(call, inDamping);

  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  double* edgeBel = gw::createDouble3(call, 1, m.maxState, m.maxState, m.nEdges);
  double* logZ = gw::createDouble(call, 2, 1, 1);
  const std::int32_t* V = gw::int32Data(call, inV);
  const Index degree = orvel::longestGroup(V, m.nNodes);
  const gw::MessageScratch t = gw::messageScratch(call, m);
  double* work = gw::scratch<double>(call, (2 + degree) * m.maxState);
  Index* columns = gw::scratch<Index>(call, degree);
  const orvel::SweepReport report = orvel::treeReweightedSumProduct(
      gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
      gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inNStates), V,
      gw::int32Data(call, inE), gw::doubleData(call, inWeights), m.nNodes, m.maxState, m.nEdges,
      d.maxIter, nodeBel, edgeBel, logZ, t.belief, t.oldMessages, t.messages, t.nodeProd, work,
      columns, gw::hostInterrupt(), orvel::configuredThreadCount(), damping);
  gw::sweepOutputs(call, 3, report);
  gw::finish(call);
}
