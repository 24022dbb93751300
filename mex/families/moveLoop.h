#pragma once
// The gateway of the compiled move loops (Orvel_Move_AlphaExpansion,
// Orvel_Move_ExpandShrinkLoop), written once for both:
//   [y, energy, moveEnergies, sweepEnergies] = f(nodePot, edgePot, edgeEnds, y0, maxSweeps)
//   [...] = f(nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y0, maxSweeps)
//   [...] = f(..., truncate, verbose, shift)   either form, then flags
//                   (truncate true for the expansion loop only) and a shift
//                   added to every energy reported
// Five arguments give a model in potentials, seven the compact energy model
// in the energy decoders' order. The earlier compact order (nodeEnergy,
// edgeTables, edgeEnds, y0, maxSweeps, edgeTable, edgeWeight) is still read
// where the classes and shapes cannot be taken for the other.
#include "kernels/moves/moveCut.h"
#include "mex/host.h"

namespace orvel::mex {

enum class MoveLoop { expansion, expandShrink };

// Runs one loop plug-in: checks, scratch, the kernel (Ctrl-C polled between
// moves, a line printed after each sweep when verbose), then the outputs.
// label names the moves in those lines; cuts come from the plug-in, which
// alone links the min-cut library.
void runMoveLoop(const char* name, const char* label, const MoveCuts& cuts, MoveLoop loop, int nlhs,
                 mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace orvel::mex
