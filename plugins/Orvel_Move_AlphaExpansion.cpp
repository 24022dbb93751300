// [y, energy, moveEnergies, sweepEnergies] = Orvel_Move_AlphaExpansion(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_AlphaExpansion(nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_AlphaExpansion(..., truncate, verbose)
#include "kernels/mincut/alphaExpansion.h"
#include "mex/minCutError.h"
#include "mex/moveLoop.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::runMoveLoop(
      "Move_AlphaExpansion", "alpha-expansion",
      gw::minCutOutOfMemory<"Orvel:Move_AlphaExpansion:outOfMemory">, false, true,
      [](const auto& model, auto... rest) { return orvel::alphaExpansion(model, rest...); }, nlhs, plhs,
      nrhs, prhs);
}
