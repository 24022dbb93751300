#pragma once
// What every message-passing plug-in shares after its checks: the kernels'
// scratch, and the outputs added after the beliefs.
#include "core/runReport.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/messageArrays.h"
#include "mex/gateway.h"

namespace orvel::mex {

// The start of every message-passing plug-in, whose first seven arguments are
// nodePot, edgePot, edgeEnds, nStates, V, E and maxIter: the counts, the class
// check of arguments 3 to 7 with the one fixed message, the model's checks
// (the checked model) and the sweep limit.
struct DecoderStart {
  Call call;
  PairwiseModel model;
  std::int32_t maxIter;
};
DecoderStart beginDecoder(const char* name, int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[], int nArgs, int nOutputs);

// The scratch every message-passing kernel takes (layouts in
// kernels/messages/loopyMaxProduct.h), freed by finish; work and columns null
// (a plug-in whose kernel reads them adds them).
MessageScratch messageScratch(Call& call, const PairwiseModel& m);

// The optional damping factor of the sum-product plug-ins at position pos: 0
// when the call has no argument there; otherwise a real double scalar in
// [0, 1), else Orvel:<plug-in>:notRealDouble, emptyArgument or
// dampingOutOfRange.
double dampingFactor(const Call& call, int pos);

// After a message-passing kernel ran with hostInterrupt(): ends the call with
// Orvel:<plug-in>:interrupted when the interrupt stopped it (outOfMemory when
// the kernel could not have its memory); otherwise makes
// output k, the sweeps run (int32 scalar), and output k + 1, whether the stop
// rule was met (double scalar, 1 or 0). Outputs not asked for are released.
void sweepOutputs(Call& call, int k, const RunReport& report);

}  // namespace orvel::mex
