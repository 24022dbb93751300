// [nodeBel, sweeps, converged] = Orvel_MaxMarg_TreeWeighted(nodePot, edgePot, edgeEnds, nStates,
//                                                           V, E, maxIter, edgeWeights)
#include "core/threads.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/families/sweeps.h"

namespace {
namespace gw = orvel::mex;
// All eight arguments are required; there is no damping position past nArgs as in the sum-product
// gateway.
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, inWeights, nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::DecoderStart d =
      gw::beginDecoder("MaxMarg_TreeWeighted", nlhs, plhs, nrhs, prhs, nArgs, 3);
  gw::Call& call = d.call;
  const orvel::PairwiseModel& m = d.model;
  gw::requirePositive(call, inWeights, "edgeWeights", m.nEdges, "nEdges");

  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  const Index degree = orvel::longestGroup(m.V, m.nNodes);
  orvel::MessageScratch t = gw::messageScratch(call, m);
  // One run of maxState values fewer than the sum-product gateway takes: with maxState 3 and
  // degree 4, 15 doubles against 18. A size shared between the two would have to be the larger.
  t.work = gw::scratch<double>(call, (1 + degree) * m.maxState);
  t.columns = gw::scratch<Index>(call, degree);
  const orvel::RunReport report = orvel::treeReweightedMaxProduct(
      m, gw::doubleData(call, inWeights), d.maxIter, nodeBel, t, gw::hostInterrupt(),
      orvel::configuredThreadCount());
  // Starts at output 1 because nodeBel is the only table returned.
  gw::sweepOutputs(call, 1, report);
  gw::finish(call);
}
