// [y, energy, moveEnergies, sweepEnergies] = Orvel_Move_AlphaExpansion(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_AlphaExpansion(nodeEnergy, edgeTables, edgeEnds, y0, maxSweeps, edgeTable, edgeWeight)
#include "kernels/mincut/alphaExpansion.h"
#include "mex/moveLoop.h"

namespace {
// The min-cut library's allocation failure ends the call (it must not return).
void graphError(const char* what) {
  mexErrMsgIdAndTxt("Orvel:Move_AlphaExpansion:outOfMemory", "the min-cut graph: %s", what);
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  orvel::mex::runMoveLoop(
      "Move_AlphaExpansion", graphError, false,
      [](const auto& model, auto... rest) { return orvel::alphaExpansion(model, rest...); }, nlhs,
      plhs, nrhs, prhs);
}
