// [nodeBel, edgeBel, logZ, sweeps, converged] =
//     Orvel_Marg_Loopy(nodePot, edgePot, edgeEnds, nStates, V, E, maxIter[, damping])
#include "core/threads.h"
#include "kernels/messages/loopySumProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/sweeps.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, nArgs, inDamping = nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::DecoderStart d = gw::beginDecoder("Marg_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 5);
  gw::Call& call = d.call;
  const gw::ModelSizes& m = d.m;
  const double damping = gw::dampingFactor(call, inDamping);
  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  double* edgeBel = gw::createDouble3(call, 1, m.maxState, m.maxState, m.nEdges);
  double* logZ = gw::createDouble(call, 2, 1, 1);
  const gw::MessageScratch t = gw::messageScratch(call, m);
  double* work = gw::scratch<double>(call, m.maxState);
  const orvel::SweepReport report = orvel::loopySumProduct(
      gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot),
      gw::int32Data(call, inEdgeEnds), gw::int32Data(call, inNStates), gw::int32Data(call, inV),
      gw::int32Data(call, inE), m.nNodes, m.maxState, m.nEdges, d.maxIter, nodeBel, edgeBel, logZ,
      t.belief, t.oldMessages, t.messages, t.nodeProd, work, gw::hostInterrupt(),
      orvel::configuredThreadCount(), damping);
  gw::sweepOutputs(call, 3, report);
  gw::finish(call);
}
