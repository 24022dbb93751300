// [V, E] = Orvel_buildIncidence(edgeEnds, nNodes)
#include <limits>

#include "kernels/graph/buildIncidence.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Builds the node-to-edge incidence lists of a graph as an offset array V and an edge array E.
// Both counts are bounded before anything is allocated, because the offsets are int32.
enum Arg { inEdgeEnds, inNNodes, nArgs };
constexpr char classMessage[] = "edgeEnds and nNodes must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("buildIncidence", nlhs, plhs, nrhs, prhs, nArgs, 2,
                            {inEdgeEnds, inNNodes}, classMessage);

  const std::int32_t nNodes = gw::scalarInt(call, inNNodes, "nNodes");
  const std::int32_t nEdges = gw::edgeCount(call, inEdgeEnds);
  constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
  // V has nNodes + 1 entries, so the limit is one below the int32 maximum.
  if (nNodes < 0 || nNodes > largest - 1)
    gw::fail(call, "badNodeCount", "argument 2 (nNodes) is %d; it must lie in 0..%d", nNodes,
             largest - 1);
  // Each edge appears at both its ends, giving 2*nEdges entries. At 1073741823 edges, 2*nEdges+1
  // is exactly 2147483647; one more edge would overflow.
  if (nEdges > (largest - 1) / 2)
    gw::fail(call, "tooManyEdges",
             "argument 1 (edgeEnds) has %d rows; 2*nEdges+1 must fit in int32, so at most %d",
             nEdges, (largest - 1) / 2);
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);

  std::int32_t* count = gw::scratch<std::int32_t>(call, nNodes);
  std::int32_t* V = gw::createInt32(call, 0, orvel::Index{nNodes} + 1, 1);
  std::int32_t* E = gw::createInt32(call, 1, 2 * orvel::Index{nEdges}, 1);
  orvel::buildIncidence(gw::int32Data(call, inEdgeEnds), nEdges, nNodes, V, E, count);
  gw::finish(call);
}
