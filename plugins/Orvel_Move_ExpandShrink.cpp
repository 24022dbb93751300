// Orvel_Move_ExpandShrink(y, s1, s2, nodePot, edgePot, edgeEnds, moveNodePot, moveEdgePot)
// writes arguments 7 and 8; [moveNodePot, moveEdgePot] = Orvel_Move_ExpandShrink(...)
// returns written copies and leaves them untouched.
#include "kernels/moves/buildExpandShrinkMove.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Builds the two-state model of an expand-shrink move from a labeling and two states, writing into
// tables the caller supplies or into copies of them. The input model is checked first, since its
// sizes fix how large the two move tables must be. Writable pointers are taken last, so a refused
// call changes nothing.
enum Arg { inY, inS1, inS2, inNodePot, inEdgePot, inEdgeEnds,
           ioMoveNodePot, ioMoveEdgePot, nArgs };
constexpr char classMessage[] = "y, s1, s2, edgeEnds must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Move_ExpandShrink", nlhs, plhs, nrhs, prhs, nArgs, 2,
                            {inY, inS1, inS2, inEdgeEnds}, classMessage);
  // requirePotentials covers only the input model, so the two tables to be written need their own
  // class check before they are accessed as doubles.
  gw::requireRealDouble(call, ioMoveNodePot, "moveNodePot");
  gw::requireRealDouble(call, ioMoveEdgePot, "moveEdgePot");
  const auto [nNodes, maxState, nEdges] =
      gw::requirePotentials(call, inNodePot, inEdgePot, inEdgeEnds);
  const std::int32_t s1 = gw::scalarStateIndex(call, inS1, "s1", maxState);
  const std::int32_t s2 = gw::scalarStateIndex(call, inS2, "s2", maxState);
  gw::requireElements(call, inY, "y", nNodes, "nNodes");
  gw::requireRange(call, inY, "y", nNodes, 1, maxState, 0, "labelOutOfRange", "1..maxState");
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);
  // Converting to Index before multiplying keeps the product out of int32 arithmetic. For 3 nodes
  // and 2 edges the tables need 6 and 8 elements.
  gw::requireElements(call, ioMoveNodePot, "moveNodePot", 2 * orvel::Index{nNodes}, "2*nNodes");
  gw::requireElements(call, ioMoveEdgePot, "moveEdgePot", 4 * orvel::Index{nEdges}, "4*nEdges");

  double* moveNodePot = gw::writableDouble(call, ioMoveNodePot, 0);
  double* moveEdgePot = gw::writableDouble(call, ioMoveEdgePot, 1);
  orvel::buildExpandShrinkMove(gw::int32Data(call, inY), s1, s2, gw::doubleData(call, inNodePot),
                               nNodes, maxState, gw::doubleData(call, inEdgePot),
                               gw::int32Data(call, inEdgeEnds), nEdges, moveNodePot, moveEdgePot);
  gw::finish(call);
}
