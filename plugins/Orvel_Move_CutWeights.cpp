// Orvel_Move_CutWeights(moveNodeEnergy, moveEdgeEnergy, edgeEnds) adds into
// argument 1; moveNodeEnergy = Orvel_Move_CutWeights(...) returns a folded
// copy and leaves it untouched.
#include "kernels/moves/foldEdgeEnergies.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
// Folds the edge energies of a move into its node energies. The first argument doubles as input
// and result, which is why its enumerator is marked io.
enum Arg { ioMoveNodeEnergy, inMoveEdgeEnergy, inEdgeEnds, nArgs };
constexpr char classMessage[] = "edgeEnds must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("Move_CutWeights", nlhs, plhs, nrhs, prhs, nArgs, 1,
                            {inEdgeEnds}, classMessage);
  const auto [nNodes, two, nEdges] = gw::requireMoveTables(
      call, ioMoveNodeEnergy, "moveNodeEnergy", inMoveEdgeEnergy, "moveEdgeEnergy", inEdgeEnds);

  // Fetched only after the tables have passed their checks, so a refused call leaves the caller's
  // array unchanged. Output slot 0 receives the copy when one is asked for.
  double* moveNodeEnergy = gw::writableDouble(call, ioMoveNodeEnergy, 0);
  orvel::foldEdgeEnergies(moveNodeEnergy, nNodes, gw::doubleData(call, inMoveEdgeEnergy),
                          gw::int32Data(call, inEdgeEnds), nEdges);
  gw::finish(call);
}
