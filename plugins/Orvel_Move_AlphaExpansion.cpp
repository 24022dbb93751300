// [y, energy, moveEnergies, sweepEnergies] = Orvel_Move_AlphaExpansion(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_AlphaExpansion(nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_AlphaExpansion(..., truncate, verbose)
#include "kernels/mincut/minCutGraph.h"
#include "mex/families/minCutError.h"
#include "mex/families/moveLoop.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::runMoveLoop("Move_AlphaExpansion", "alpha-expansion",
                  orvel::minCutGraphs(gw::minCutOutOfMemory<"Orvel:Move_AlphaExpansion:outOfMemory">),
                  gw::MoveLoop::expansion, nlhs, plhs, nrhs, prhs);
}
