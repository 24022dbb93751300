// [reducedNodePot, newNodeNum, reducedNStates, reducedEdgePot, reducedEdgeEnds, newEdgeNum]
//     = Orvel_reduceObserved(nodePot, edgePot, nStates, edgeEnds, V, E, clamped)
#include "kernels/graph/reduceObserved.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Removes clamped nodes from a pairwise model and returns the smaller model with the new node and
// edge numbers. The work takes two passes: countFree finds how many nodes and edges remain, then
// reduceClamped fills arrays of exactly those sizes. The checks come before both, as the kernels
// index by end node, incidence entry and state.
enum Arg { inNodePot, inEdgePot, inNStates, inEdgeEnds, inV, inE, inClamped, nArgs };
// Output slots in the order the caller receives them; nOutputs doubles as the output limit given
// to gw::begin.
enum Out {
  outNodePot, outNewNodeNum, outNStates, outEdgePot, outEdgeEnds, outNewEdgeNum, nOutputs
};
constexpr char classMessage[] = "edgeEnds, nStates, V, E, clamped must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("reduceObserved", nlhs, plhs, nrhs, prhs, nArgs, nOutputs,
                            {inNStates, inEdgeEnds, inV, inE, inClamped}, classMessage);
  const auto [nNodes, maxState, nEdges] =
      gw::requirePotentials(call, inNodePot, inEdgePot, inEdgeEnds);
  gw::requireStateCounts(call, inNStates, nNodes, maxState);
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);
  gw::requireIncidence(call, inV, inE, inEdgeEnds, nNodes, nEdges);
  const std::int32_t* nStates = gw::int32Data(call, inNStates);
  // The clamped values are checked against each node's own state count, so nStates itself has to
  // be checked earlier.
  gw::requireNodeStates(call, inClamped, "clamped", nNodes, nStates, 0, "stateOutOfRange");

  const std::int32_t* clamped = gw::int32Data(call, inClamped);
  const std::int32_t* edgeEnds = gw::int32Data(call, inEdgeEnds);
  const orvel::FreeCounts c = orvel::countFree(clamped, edgeEnds, nNodes, nEdges);
  // The reduced tables shrink in nodes and edges but keep the full maxState width, even if the
  // remaining nodes use fewer states.
  double* reducedNodePot = gw::createDouble(call, outNodePot, c.nFree, maxState);
  // The two renumbering arrays are sized by the original nNodes and nEdges, unlike the reduced
  // tables, because they are indexed by the old numbers.
  std::int32_t* newNodeNum = gw::createInt32(call, outNewNodeNum, nNodes, 1);
  std::int32_t* reducedNStates = gw::createInt32(call, outNStates, c.nFree, 1);
  double* reducedEdgePot = gw::createDouble3(call, outEdgePot, maxState, maxState, c.nFreeEdges);
  std::int32_t* reducedEdgeEnds = gw::createInt32(call, outEdgeEnds, c.nFreeEdges, 2);
  std::int32_t* newEdgeNum = gw::createInt32(call, outNewEdgeNum, nEdges, 1);
  orvel::reduceClamped(gw::doubleData(call, inNodePot), gw::doubleData(call, inEdgePot), nStates,
                       edgeEnds, gw::int32Data(call, inV), gw::int32Data(call, inE), clamped,
                       nNodes, maxState, nEdges, c.nFree, c.nFreeEdges, reducedNodePot,
                       newNodeNum, reducedNStates, reducedEdgePot, reducedEdgeEnds, newEdgeNum);
  gw::finish(call);
}
