#include "mex/sweeps.h"

#include "mex/interrupt.h"

namespace orvel::mex {

void sweepOutputs(Call& call, int k, const SweepReport& report) {
  if (report.cancelled) failInterrupted(call);
  *createInt32(call, k, 1, 1) = report.sweeps;
  *createDouble(call, k + 1, 1, 1) = report.converged ? 1 : 0;
}

}  // namespace orvel::mex
