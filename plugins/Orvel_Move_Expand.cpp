// [moveNodePot, moveEdgePot] = Orvel_Move_Expand(nodePot, edgePot, edgeEnds, s, y, swapPositions)
#include "kernels/moves/buildExpandMove.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodePot, inEdgePot, inEdgeEnds, inS, inY, inSwapPositions, nArgs };
constexpr char classMessage[] = "edgeEnds, s, y, swapPositions must be int32";

// Each node's current state y(swapPositions(n)), with swapPositions already
// in 1..numel(y), lies in 1..maxState.
void requireCurrentStates(const gw::Call& call, std::int32_t nNodes, std::int32_t maxState) {
  const std::int32_t* y = gw::int32Data(call, inY);
  const std::int32_t* swapPositions = gw::int32Data(call, inSwapPositions);
  for (orvel::Index n = 0; n < nNodes; ++n) {
    // Positions are one-based: a position of 3 reads y[2]. Entries of y that no node points to are
    // not checked.
    const std::int32_t state = y[swapPositions[n] - 1];
    if (state < 1 || state > maxState)
      gw::fail(call, "labelOutOfRange",
               "argument %d (y): entry %d, the current state of node %td, is %d, outside "
               "1..maxState = 1..%d",
               inY + 1, swapPositions[n], n + 1, state, maxState);
  }
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Move_Expand", nlhs, plhs, nrhs, prhs, nArgs, 2,
                            {inEdgeEnds, inS, inY, inSwapPositions}, classMessage);
  const auto [nNodes, maxState, nEdges] =
      gw::requirePotentials(call, inNodePot, inEdgePot, inEdgeEnds);
  const std::int32_t s = gw::scalarStateIndex(call, inS, "s", maxState);
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);
  // y need not have one entry per node; its length only bounds the positions.
  const orvel::Index nLabels = gw::numel(call, inY);
  gw::requireElements(call, inSwapPositions, "swapPositions", nNodes, "nNodes");
  // The limit is passed as int32, so the length of a y with more than 2147483647 entries is capped
  // there; no int32 position could go beyond it anyway. An empty y gives the range 1..0, which no
  // entry can meet.
  gw::requireRange(call, inSwapPositions, "swapPositions", nNodes, 1,
                   static_cast<std::int32_t>(nLabels < 0x7fffffff ? nLabels : 0x7fffffff), 0,
                   "positionOutOfRange", "1..numel(y)");
  // Must follow the range check, since it indexes y by swapPositions without testing the position
  // itself.
  requireCurrentStates(call, nNodes, maxState);

  // The move is a two-state problem whatever maxState is: two columns per node and a 2 x 2 table
  // per edge.
  double* moveNodePot = gw::createDouble(call, 0, nNodes, 2);
  double* moveEdgePot = gw::createDouble3(call, 1, 2, 2, nEdges);
  orvel::buildExpandMove(gw::doubleData(call, inNodePot), nNodes, maxState,
                         gw::doubleData(call, inEdgePot), gw::int32Data(call, inEdgeEnds), nEdges,
                         s, gw::int32Data(call, inY), gw::int32Data(call, inSwapPositions),
                         moveNodePot, moveEdgePot);
  gw::finish(call);
}
