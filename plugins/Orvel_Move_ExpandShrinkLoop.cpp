// [y, energy, moveEnergies, sweepEnergies] = Orvel_Move_ExpandShrinkLoop(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_ExpandShrinkLoop(nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_ExpandShrinkLoop(..., truncate, verbose)   (truncate false)
#include "kernels/mincut/minCutGraph.h"
#include "mex/families/minCutError.h"
#include "mex/families/moveLoop.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::runMoveLoop(
      "Move_ExpandShrinkLoop", "expansion-shrink",
      orvel::minCutGraphs(gw::minCutOutOfMemory<"Orvel:Move_ExpandShrinkLoop:outOfMemory">),
      gw::MoveLoop::expandShrink, nlhs, plhs, nrhs, prhs);
}
