// [y, energy, trace] = Orvel_MinSum_Loopy(nodeEnergy, edgeTables, edgeTable, edgeWeight,
//                                         edgeEnds, nStates, V, E, maxIter)
// The argument list and the gateway are those of every energy-domain decoder
// (mex/families/energyGateway.h).
#include "kernels/energy/loopyMinSum.h"
#include "mex/families/energyGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  orvel::mex::minSumGateway("MinSum_Loopy", false, orvel::loopyMinSum, nlhs, plhs, nrhs, prhs);
}
