// [y, energy, bound, trace] = Orvel_MinSum_TreeWeighted(nodeEnergy, edgeTables, edgeTable,
//                                 edgeWeight, edgeEnds, nStates, V, E, maxIter)
// The argument list and the gateway are those of every energy-domain decoder
// (mex/families/energyGateway.h).
#include "kernels/energy/treeReweightedMinSum.h"
#include "mex/families/energyGateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  orvel::mex::minSumGateway("MinSum_TreeWeighted", true, orvel::treeReweightedMinSum, nlhs, plhs,
                            nrhs, prhs);
}
