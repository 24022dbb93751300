// [y, energy, moveEnergies, sweepEnergies] = Orvel_Move_ExpandShrinkLoop(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// [...] = Orvel_Move_ExpandShrinkLoop(nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y0, maxSweeps)
#include "kernels/mincut/expandShrinkLoop.h"
#include "mex/minCutError.h"
#include "mex/moveLoop.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::runMoveLoop(
      "Move_ExpandShrinkLoop", gw::minCutOutOfMemory<"Orvel:Move_ExpandShrinkLoop:outOfMemory">, true,
      false,
      [](const auto& model, auto y, auto maxSweeps, const auto& cancel, auto onError,
         const auto& scratch, auto trace, const orvel::MoveLoopOptions&) {
        return orvel::expandShrinkLoop(model, y, maxSweeps, cancel, onError, scratch, trace);
      }, nlhs, plhs,
      nrhs, prhs);
}
