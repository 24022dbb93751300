// logPot = Orvel_scoreLabeling(y, nodePot, edgePot, edgeEnds)
#include "kernels/graph/labelingLogPotential.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Computes the log potential of one complete labeling of a pairwise model and returns it as a
// scalar. The potentials are checked first because their sizes bound both the labels and the end
// nodes.
enum Arg { inY, inNodePot, inEdgePot, inEdgeEnds, nArgs };
constexpr char classMessage[] = "y, edgeEnds must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("scoreLabeling", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inY, inEdgeEnds}, classMessage);
  const gw::ModelSizes m = gw::requirePotentials(call, inNodePot, inEdgePot, inEdgeEnds);
  // There is no nStates here: a label is only held to the table's width.
  gw::requireElements(call, inY, "y", m.nNodes, "nNodes");
  gw::requireRange(call, inY, "y", m.nNodes, 1, m.maxState, 0, "labelOutOfRange", "1..maxState");
  // The kernel reaches labels through the edge ends, so an end node outside 1..nNodes would read
  // beyond y, which holds exactly nNodes labels.
  gw::requireEndNodes(call, inEdgeEnds, m.nEdges, m.nNodes);

  double* logPot = gw::createDouble(call, 0, 1, 1);
  orvel::labelingLogPotential(gw::int32Data(call, inY), gw::doubleData(call, inNodePot),
                              gw::doubleData(call, inEdgePot), gw::int32Data(call, inEdgeEnds),
                              m.nNodes, m.maxState, m.nEdges, logPot);
  gw::finish(call);
}
