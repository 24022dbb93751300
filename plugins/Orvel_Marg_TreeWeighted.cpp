// [nodeBel, edgeBel, logZ, sweeps, converged] =
//     Orvel_Marg_TreeWeighted(nodePot, edgePot, edgeEnds, nStates, V, E, maxIter, edgeWeights
//                             [, damping])
#include "core/threads.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "kernels/messages/treeReweightedSumProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/families/sweeps.h"

namespace {
namespace gw = orvel::mex;
// inDamping equals nArgs, 8, because it is the optional ninth argument after eight required ones.
enum Arg {
  inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, inWeights, nArgs,
  inDamping = nArgs
};
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::DecoderStart d = gw::beginDecoder("Marg_TreeWeighted", nlhs, plhs, nrhs, prhs, nArgs, 5);
  gw::Call& call = d.call;
  const orvel::PairwiseModel& m = d.model;
  // One weight per edge, each above zero, is established here because the kernel later receives
  // only a raw pointer to them.
  gw::requirePositive(call, inWeights, "edgeWeights", m.nEdges, "nEdges");
  const double damping = gw::dampingFactor(call, inDamping);

  const orvel::Marginals out{gw::createDouble(call, 0, m.nNodes, m.maxState),
                             gw::createDouble3(call, 1, m.maxState, m.maxState, m.nEdges),
                             gw::createDouble(call, 2, 1, 1)};
  const Index degree = orvel::longestGroup(m.V, m.nNodes);
  orvel::MessageScratch t = gw::messageScratch(call, m);
  // messageScratch sets neither work nor columns. The size is degree + 2 runs of maxState values:
  // with maxState 3 and degree 4, 18 doubles. degree is an Index, so the product is formed in that
  // type.
  t.work = gw::scratch<double>(call, (2 + degree) * m.maxState);
  t.columns = gw::scratch<Index>(call, degree);
  const orvel::RunReport report = orvel::treeReweightedSumProduct(
      m, gw::doubleData(call, inWeights), d.maxIter, damping, out, t, gw::hostInterrupt(),
      orvel::configuredThreadCount());
  gw::sweepOutputs(call, 3, report);
  gw::finish(call);
}
