// [side, flow] = orvel_maxflow(terminalWeights, edges, edgeWeights)
// The minimum s-t cut of an explicit graph, straight from the min-cut
// library (no move model around it): the move m-code's cut and a test oracle.
#include <cmath>

#include "kernels/mincut/minCutGraph.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inTerminal, inEdges, inEdgeWeights, nArgs };

// The library reports a failed allocation through this; the host's error
// call ends the MEX call.
void graphError(const char* what) {
  mexErrMsgIdAndTxt("Orvel:mincut:graph", "the min-cut library failed: %s", what);
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call = gw::begin("maxflow", nlhs, plhs, nrhs, prhs, nArgs, 2);
  gw::requireInt32(call, {inEdges}, "edges must be int32");
  gw::requireRealDouble(call, inTerminal, "terminalWeights");
  gw::requireRealDouble(call, inEdgeWeights, "edgeWeights");
  const std::int32_t nNodes = gw::rows(call, inTerminal, "terminalWeights");
  const std::int32_t nEdges = gw::rows(call, inEdges, "edges");
  gw::requireElements(call, inTerminal, "terminalWeights", 2 * Index{nNodes}, "2*nNodes");
  gw::requireElements(call, inEdgeWeights, "edgeWeights", 2 * Index{nEdges}, "2*nEdges");
  gw::requireEndNodes(call, inEdges, nEdges, nNodes);

  const double* T = gw::doubleData(call, inTerminal);
  const double* W = gw::doubleData(call, inEdgeWeights);
  const std::int32_t* ends = gw::int32Data(call, inEdges);
  for (Index k = 0; k < 2 * Index{nNodes}; ++k)
    if (!std::isfinite(T[k]))
      gw::fail(call, "notFinite",
               "argument 1 (terminalWeights): entry %td is %g; weights must be finite", k + 1, T[k]);
  for (Index k = 0; k < 2 * Index{nEdges}; ++k)
    if (!(W[k] >= 0) || !std::isfinite(W[k]))
      gw::fail(call, "badCapacity",
               "argument 3 (edgeWeights): entry %td is %g; capacities must be finite and >= 0",
               k + 1, W[k]);
  for (Index e = 0; e < nEdges; ++e)
    if (ends[e] == ends[e + nEdges])
      gw::fail(call, "selfLoop", "argument 2 (edges): row %td joins node %d to itself", e + 1,
               ends[e]);

  // Outputs 1 (nNodes x 1: 1 on the source side, 2 on the sink side; a node
  // that could go either way stays on the sink side) and 2 (the flow).
  auto* side = gw::scratch<std::uint8_t>(call, nNodes);
  const double flow = orvel::minimumCut(T, nNodes, ends, W, nEdges, side, graphError);
  double* sideOut = gw::createDouble(call, 0, nNodes, 1);
  for (Index n = 0; n < nNodes; ++n) sideOut[n] = side[n];
  *gw::createDouble(call, 1, 1, 1) = flow;
  gw::finish(call);
}
