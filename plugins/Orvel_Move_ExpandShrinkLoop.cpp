// [y, energy, moveEnergies, sweepEnergies] = Orvel_Move_ExpandShrinkLoop(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_ExpandShrinkLoop(nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_ExpandShrinkLoop(..., truncate, verbose)   (truncate false)
#include "kernels/mincut/expandShrinkLoop.h"
#include "mex/minCutError.h"
#include "mex/moveLoop.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::runMoveLoop(
      "Move_ExpandShrinkLoop", "expansion-shrink",
      gw::minCutOutOfMemory<"Orvel:Move_ExpandShrinkLoop:outOfMemory">, true, false,
      [](const auto& model, auto... rest) { return orvel::expandShrinkLoop(model, rest...); }, nlhs, plhs,
      nrhs, prhs);
}
