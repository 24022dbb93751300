// [nodeBel, sweeps, converged] = Orvel_MaxMarg_Loopy(nodePot, edgePot, edgeEnds, nStates, V, E,
//                                                    maxIter)
#include "core/threads.h"
#include "kernels/messages/loopyMaxProduct.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"
#include "mex/families/sweeps.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter, nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::DecoderStart d = gw::beginDecoder("MaxMarg_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 3);
  gw::Call& call = d.call;
  const orvel::PairwiseModel& m = d.model;
  double* nodeBel = gw::createDouble(call, 0, m.nNodes, m.maxState);
  // Unlike the sum-product gateways, this one adds nothing to the shared scratch, so t can be
  // const.
  const orvel::MessageScratch t = gw::messageScratch(call, m);
  const orvel::RunReport report = orvel::loopyMaxProduct(
      m, d.maxIter, nodeBel, t, gw::hostInterrupt(), orvel::configuredThreadCount());
  // Only nodeBel comes first, so the sweep count is output 1 and the converged flag output 2;
  // neither is made when an interrupt ends the call here.
  gw::sweepOutputs(call, 1, report);
  gw::finish(call);
}
