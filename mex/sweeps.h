#pragma once
// The outputs every message-passing plug-in adds after its beliefs.
#include "kernels/messages/sweepReport.h"
#include "mex/gateway.h"

namespace orvel::mex {

// After a message-passing kernel ran with hostInterrupt(): ends the call with
// Orvel:<plug-in>:interrupted when the interrupt stopped it; otherwise makes
// output k, the sweeps run (int32 scalar), and output k + 1, whether the stop
// rule was met (double scalar, 1 or 0). Outputs not asked for are released.
void sweepOutputs(Call& call, int k, const SweepReport& report);

}  // namespace orvel::mex
