// [y, energy, trace] = Orvel_MinSum_Loopy(nodeEnergy, edgeTables, edgeTable,
//                                edgeWeight, edgeEnds, nStates, V, E, maxIter)
#include "kernels/energy/loopyMinSum.h"
#include "mex/energyGateway.h"

namespace {
enum Arg { inNodeEnergy, inEdgeTables, inEdgeTable, inEdgeWeight, inEdgeEnds, inNStates, inV, inE,
           inMaxIter, nArgs };
constexpr char classMessage[] = "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  gw::Call call = gw::begin("MinSum_Loopy", nlhs, plhs, nrhs, prhs, nArgs, 3);
  gw::requireInt32(call, {inEdgeTable, inEdgeEnds, inNStates, inV, inE, inMaxIter}, classMessage);
  gw::decodeCompact(call,
                    {inNodeEnergy, inEdgeTables, inEdgeTable, inEdgeWeight, inEdgeEnds, inNStates,
                     inV, inE},
                    inMaxIter, false, orvel::loopyMinSum);
}
