// [choice, flow, nDropped, delta] = Orvel_Move_Cut(moveNodeWeights, moveEdgeEnergy, edgeEnds)
#include "kernels/mincut/minCutGraph.h"
#include "mex/families/minCutError.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inNodeWeights, inEdgeEnergy, inEdgeEnds, nArgs };
constexpr char classMessage[] = "edgeEnds must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using orvel::Index;
  gw::Call call =
      gw::begin("Move_Cut", nlhs, plhs, nrhs, prhs, nArgs, 4, {inEdgeEnds}, classMessage);
  const auto [nNodes, two, nEdges] = gw::requireMoveTables(
      call, inNodeWeights, "moveNodeWeights", inEdgeEnergy, "moveEdgeEnergy", inEdgeEnds);

  const double* weights = gw::doubleData(call, inNodeWeights);
  const double* edgeEnergy = gw::doubleData(call, inEdgeEnergy);
  // Scanning ahead of the solve lets a refusal name the exact entry; solve itself reports only
  // success or failure.
  const orvel::MoveCutFault fault = orvel::checkMoveCut(weights, edgeEnergy, nNodes, nEdges);
  // position counts from zero down the columns, so with 5 nodes position 7 is reported as (3,2): 7
  // % 5 + 1 and 7 / 5 + 1. A weight fault implies at least one node, so the division is defined.
  if (fault.kind == orvel::MoveCutFault::weight)
    gw::fail(call, "notFinite",
             "argument %d (moveNodeWeights): entry (%lld,%lld) is %g; a cut needs finite weights "
             "(+Inf allowed in column 1 only)",
             inNodeWeights + 1, static_cast<long long>(fault.position % nNodes + 1),
             static_cast<long long>(fault.position / nNodes + 1), weights[fault.position]);
  // Both weights can be finite and still fail: 1e308 and -1e308 are 2e308 apart, beyond the
  // largest double. Here position is a row, and adding nNodes reaches column 2.
  if (fault.kind == orvel::MoveCutFault::gain)
    gw::fail(call, "notFinite",
             "argument %d (moveNodeWeights): row %lld, %g and %g, differs by more than a double "
             "holds; a cut needs each node's weights within about 1.8e308 of each other",
             inNodeWeights + 1, static_cast<long long>(fault.position + 1),
             weights[fault.position], weights[fault.position + nNodes]);
  // Each edge owns four consecutive energies, so position 2 is reported as edge 3 and its energies
  // start at offset 8.
  if (fault.kind == orvel::MoveCutFault::pairTerm)
    gw::fail(call, "notFinite",
             "argument %d (moveEdgeEnergy): edge %lld gives the pair term %g; a cut needs finite "
             "energies",
             inEdgeEnergy + 1, static_cast<long long>(fault.position + 1),
             orvel::pairTerm(edgeEnergy + 4 * fault.position));

  double* choiceOut = gw::createDouble(call, 0, nNodes, 1);
  double* flowOut = gw::createDouble(call, 1, 1, 1);
  double* droppedOut = gw::createDouble(call, 2, 1, 1);
  double* deltaOut = gw::createDouble(call, 3, 1, 1);
  auto* choice = gw::scratch<std::uint8_t>(call, nNodes);
  orvel::MoveCutResult result;
  bool solved;
  {
    // The graph lives in its own block so that its memory is released before a failure below ends
    // the call.
    orvel::MinCutGraph cut(nNodes, nEdges,
                           orvel::mex::minCutOutOfMemory<"Orvel:Move_Cut:outOfMemory">);
    solved = cut.solve(weights, edgeEnergy, gw::int32Data(call, inEdgeEnds), nNodes, nEdges,
                       choice, &result);
  }
  // The checks above refuse whatever solve would; never return unwritten values.
  if (!solved) gw::fail(call, "notFinite", "the cut's weights are not finite");
  // Widens the byte choices to the doubles of the output.
  for (Index i = 0; i < nNodes; ++i) choiceOut[i] = choice[i];
  *flowOut = result.flow;
  *droppedOut = result.nDropped;
  *deltaOut = result.delta;
  gw::finish(call);
}
