#pragma once
// Gateway checks of the compact energy model (kernels/energy/compactModel.h),
// for every plug-in that takes it, and the one gateway body of the
// energy-domain decoders.
#include "core/cancel.h"
#include "core/threadUse.h"
#include "kernels/energy/compactModel.h"
#include "kernels/energy/minSum.h"
#include "mex/gateway.h"

namespace orvel::mex {

// 0-based argument positions; V and E are -1 for a plug-in that takes none,
// nStates -1 for one whose nodes all have maxState states.
struct CompactArgs {
  int nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, nStates, V, E;
};

// Real double nodeEnergy (nNodes x maxState, every element present),
// edgeTables (maxState x maxState x nTables) and edgeWeight; nEdges from the
// rows of edgeEnds; edgeTable and edgeWeight of nEdges entries; end nodes,
// state counts and the incidence index as for every decoder; then
// checkCompactModel, each fault raised as Orvel:<plug-in>:<mnemonic> naming
// the argument and the entry. The int32 class check must have passed.
CompactModel requireCompactModel(const Call& call, const CompactArgs& at);

// The whole gateway of an energy-domain decoder, whose arguments are
//   (nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, nStates, V, E, maxIter
//    [, tolerance [, progress]])
// with the class check "edgeTable, edgeEnds, nStates, V, E, maxIter must be
// int32", and whose outputs are [y, energy, bound, trace] (no bound when
// withBound is false): the checks, outputs, scratch from the host, the kernel
// with the host's interrupt on ORVEL_NUM_THREADS threads (read at each call),
// and the trace cut to the iterations run. The
// stop tolerance, when given, is a finite double >= 0 (badTolerance);
// otherwise energyTolerance. A nonzero progress (a real double) prints a line
// per iteration as it ends, through the kernel's report on the caller's thread.
using MinSumKernel = RunReport (*)(const CompactModel&, std::int32_t, double, const Cancel&,
                                   std::int32_t*, double*, const MinSumScratch&, ThreadUse,
                                   const MinSumProgress&) noexcept;
void minSumGateway(const char* name, bool withBound, MinSumKernel kernel, int nlhs,
                   mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace orvel::mex
