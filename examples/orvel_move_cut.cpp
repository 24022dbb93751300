// [choice, flow, nDropped, delta] = orvel_move_cut(moveNodeWeights, moveEdgeEnergy, edgeEnds)
// The minimum cut of a two-label move whose edge energies were folded into
// moveNodeWeights by Orvel_Move_CutWeights: builds the s-t graph from the
// folded weights, solves it, and sums the move energy the cut's choice
// changes, so the caller's loop does no O(nEdges) work per move.
#include <cmath>

#include "examples/mincut.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodeWeights, inEdgeEnergy, inEdgeEnds, nArgs };

// What the edge leaves for the cut: paid when the first end takes choice 1
// and the second choice 2.
inline double pairTerm(const double* E) { return ((E[2] + E[1]) - E[0]) - E[3]; }
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call = gw::begin("move_cut", nlhs, plhs, nrhs, prhs, nArgs, 4);
  gw::requireInt32(call, {inEdgeEnds}, "edgeEnds must be int32");
  gw::requireRealDouble(call, inNodeWeights, "moveNodeWeights");
  gw::requireRealDouble(call, inEdgeEnergy, "moveEdgeEnergy");
  const std::int32_t nNodes = gw::rows(call, inNodeWeights, "moveNodeWeights");
  const std::int32_t nEdges = gw::rows(call, inEdgeEnds, "edgeEnds");
  if (gw::cols(call, inNodeWeights, "moveNodeWeights") < 2)
    gw::fail(call, "tooFewColumns", "argument 1 (moveNodeWeights) needs 2 columns");
  gw::requireElements(call, inEdgeEnergy, "moveEdgeEnergy", 4 * Index{nEdges}, "4*nEdges");
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);

  const double* D = gw::doubleData(call, inNodeWeights);
  const double* E = gw::doubleData(call, inEdgeEnergy);
  const std::int32_t* ends = gw::int32Data(call, inEdgeEnds);
  for (Index i = 0; i < 2 * Index{nNodes}; ++i)
    if (!std::isfinite(D[i]))
      gw::fail(call, "notFinite",
               "argument 1 (moveNodeWeights): entry (%td,%td) is %g; a cut needs finite weights",
               i % nNodes + 1, i / nNodes + 1, D[i]);
  std::int32_t nPairs = 0, nDropped = 0;
  for (Index e = 0; e < nEdges; ++e) {
    const double w = pairTerm(E + 4 * e);
    if (!std::isfinite(w))
      gw::fail(call, "notFinite",
               "argument 2 (moveEdgeEnergy): edge %td gives the pair term %g; a cut needs finite "
               "energies",
               e + 1, w);
    if (ends[e] == ends[e + nEdges]) continue;  // a self-loop never sees choices (1,2)
    if (w > 0) ++nPairs;
    if (w < 0) ++nDropped;
  }

  // Choice 1 is the source side, choice 2 the sink side.
  orvel::examples::Graph graph(nNodes > 0 ? nNodes : 1, nPairs > 0 ? nPairs : 1,
                               orvel::examples::graphError);
  if (nNodes > 0) graph.add_node(nNodes);
  for (std::int32_t i = 0; i < nNodes; ++i) {
    const double gain = D[i + Index{nNodes}] - D[i];
    if (gain > 0)
      graph.add_tweights(i, gain, 0);
    else
      graph.add_tweights(i, 0, -gain);
  }
  for (Index e = 0; e < nEdges; ++e) {
    const double w = pairTerm(E + 4 * e);
    const std::int32_t i = ends[e] - 1, j = ends[e + nEdges] - 1;
    if (i != j && w > 0) graph.add_edge(i, j, w, 0);
  }
  const double flow = graph.maxflow();
  const double* side = orvel::examples::writeCut(call, graph, nNodes, flow);
  *gw::createDouble(call, 2, 1, 1) = nDropped;

  // The move energy of the choice minus that of choice 2 everywhere: in the
  // folded form, column 1 minus column 2 of each node on choice 1, and w of
  // each edge on choices (1,2), dropped edges included, so that the change is
  // the move's own even where the cut left an edge out.
  // A cut that leaves every node on choice 2 (a move that fails) has no
  // edge on choices (1,2).
  double delta = 0;
  bool anyChoice1 = false;
  for (std::int32_t i = 0; i < nNodes; ++i)
    if (side[i] == 1) {
      delta += D[i] - D[i + Index{nNodes}];
      anyChoice1 = true;
    }
  for (Index e = 0; anyChoice1 && e < nEdges; ++e) {
    const std::int32_t i = ends[e] - 1, j = ends[e + nEdges] - 1;
    if (i != j && side[i] == 1 && side[j] == 2) delta += pairTerm(E + 4 * e);
  }
  *gw::createDouble(call, 3, 1, 1) = delta;
  gw::finish(call);
}
