/*
 * Allocates the scratch arrays that the message-passing gateways share, and turns a finished run's
 * report into two outputs or an interruption error.
 */
#include "mex/sweeps.h"

#include "mex/interrupt.h"

namespace orvel::mex {

MessageScratch messageScratch(Call& call, const ModelSizes& m) {
  const Index table = Index{m.maxState} * 2 * m.nEdges;
  // Value-initialised, so members not set below stay zero until a caller fills them.
  MessageScratch t{};
  t.belief = scratch<double>(call, Index{m.maxState} * m.nNodes);
  t.oldMessages = scratch<double>(call, table);
  t.messages = scratch<double>(call, table);
  t.nodeProd = scratch<double>(call, m.maxState);
  return t;
}

void sweepOutputs(Call& call, int k, const SweepReport& report) {
  if (report.cancelled) failInterrupted(call);
  *createInt32(call, k, 1, 1) = report.sweeps;
  *createDouble(call, k + 1, 1, 1) = report.converged ? 1 : 0;
}

}  // namespace orvel::mex
