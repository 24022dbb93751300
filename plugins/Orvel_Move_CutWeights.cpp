// Orvel_Move_CutWeights(moveNodeEnergy, moveEdgeEnergy, edgeEnds) adds into
// argument 1; moveNodeEnergy = Orvel_Move_CutWeights(...) returns a folded
// copy and leaves it untouched.
#include "kernels/moves/foldEdgeEnergies.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { ioMoveNodeEnergy, inMoveEdgeEnergy, inEdgeEnds, nArgs };
constexpr char classMessage[] = "edgeEnds must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Move_CutWeights", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inEdgeEnds}, classMessage);
  gw::requireRealDouble(call, ioMoveNodeEnergy, "moveNodeEnergy");
  gw::requireRealDouble(call, inMoveEdgeEnergy, "moveEdgeEnergy");

  const std::int32_t nNodes = gw::rows(call, ioMoveNodeEnergy, "moveNodeEnergy");
  const std::int32_t nEdges = gw::edgeCount(call, inEdgeEnds);
  const std::int32_t nCols = gw::cols(call, ioMoveNodeEnergy, "moveNodeEnergy");
  if (nCols < 2)
    gw::fail(call, "tooFewColumns", "argument %d (moveNodeEnergy) has %d %s; it needs 2",
             ioMoveNodeEnergy + 1, nCols, gw::plural(nCols, "column", "columns"));
  // A trailing zero dimension (nNodes x 2 x 0) leaves no elements.
  gw::requireElements(call, ioMoveNodeEnergy, "moveNodeEnergy", 2 * orvel::Index{nNodes},
                      "2*nNodes");
  gw::requireElements(call, inMoveEdgeEnergy, "moveEdgeEnergy", 4 * orvel::Index{nEdges},
                      "4*nEdges");
  gw::requireEndNodes(call, inEdgeEnds, nEdges, nNodes);

  double* moveNodeEnergy = gw::writableDouble(call, ioMoveNodeEnergy, 0);
  orvel::foldEdgeEnergies(moveNodeEnergy, nNodes, gw::doubleData(call, inMoveEdgeEnergy),
                          gw::int32Data(call, inEdgeEnds), nEdges);
  gw::finish(call);
}
