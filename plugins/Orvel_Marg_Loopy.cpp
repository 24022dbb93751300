// [nodeBel, edgeBel, logZ, sweeps, converged] =
//     Orvel_Marg_Loopy(nodePot, edgePot, edgeEnds, nStates, V, E, maxIter[, damping])
#include "core/threads.h"
#include "kernels/messages/loopySumProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/families/sweeps.h"

namespace {
namespace gw = orvel::mex;
// Damping is optional and so shares its value with nArgs: the seven required arguments sit at
// positions 0 to 6, and position 7 may hold the eighth.
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, nArgs, inDamping = nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::DecoderStart d = gw::beginDecoder("Marg_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 5);
  gw::Call& call = d.call;
  const orvel::PairwiseModel& m = d.model;
  const double damping = gw::dampingFactor(call, inDamping);
  const orvel::Marginals out{gw::createDouble(call, 0, m.nNodes, m.maxState),
                             gw::createDouble3(call, 1, m.maxState, m.maxState, m.nEdges),
                             gw::createDouble(call, 2, 1, 1)};
  orvel::MessageScratch t = gw::messageScratch(call, m);
  // messageScratch leaves work unset, so the room this kernel needs, one value per state, is added
  // here.
  t.work = gw::scratch<double>(call, m.maxState);
  const orvel::RunReport report = orvel::loopySumProduct(
      m, d.maxIter, damping, out, t, gw::hostInterrupt(), orvel::configuredThreadCount());
  // Fills outputs 3 and 4, after the three marginals, or ends the call if the run was interrupted.
  gw::sweepOutputs(call, 3, report);
  gw::finish(call);
}
