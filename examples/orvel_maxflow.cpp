// [side, flow] = orvel_maxflow(terminalWeights, edges, edgeWeights)
// The minimum s-t cut of an explicit graph.
#include <cmath>

#include "examples/mincut.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inTerminal, inEdges, inEdgeWeights, nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call = gw::begin("maxflow", nlhs, plhs, nrhs, prhs, nArgs, 2);
  gw::requireInt32(call, {inEdges}, "edges must be int32");
  gw::requireRealDouble(call, inTerminal, "terminalWeights");
  gw::requireRealDouble(call, inEdgeWeights, "edgeWeights");
  const std::int32_t nNodes = gw::rows(call, inTerminal, "terminalWeights");
  const std::int32_t nEdges = gw::rows(call, inEdges, "edges");
  // Index{} widens the count before the doubling, so the product is not formed in 32 bits.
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
  // The negated test also rejects NaN, which fails every comparison; isfinite then catches +Inf.
  // Terminal weights may be negative, these capacities may not.
  for (Index k = 0; k < 2 * Index{nEdges}; ++k)
    if (!(W[k] >= 0) || !std::isfinite(W[k]))
      gw::fail(call, "badCapacity",
               "argument 3 (edgeWeights): entry %td is %g; capacities must be finite and >= 0",
               k + 1, W[k]);
  for (Index e = 0; e < nEdges; ++e)
    if (ends[e] == ends[e + nEdges])
      gw::fail(call, "selfLoop", "argument 2 (edges): row %td joins node %d to itself", e + 1,
               ends[e]);

  // The library takes these two numbers as size estimates; an empty input still passes 1 for each.
  orvel::examples::Graph graph(nNodes > 0 ? nNodes : 1, nEdges > 0 ? nEdges : 1,
                               orvel::examples::graphError);
  if (nNodes > 0) graph.add_node(nNodes);
  // Column 1 of terminalWeights is the capacity from the source, column 2 the capacity to the
  // sink.
  for (std::int32_t i = 0; i < nNodes; ++i) graph.add_tweights(i, T[i], T[i + Index{nNodes}]);
  // One call adds both directions: column 1 of edgeWeights from first end to second, column 2
  // back. Library nodes count from 0, so ends (1,2) become (0,1).
  for (Index e = 0; e < nEdges; ++e)
    graph.add_edge(ends[e] - 1, ends[e + nEdges] - 1, W[e], W[e + nEdges]);
  const double flow = graph.maxflow();
  // The sides are read from the solved graph, so this must follow maxflow().
  orvel::examples::writeCut(call, graph, nNodes, flow);
  gw::finish(call);
}
