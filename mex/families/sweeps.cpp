/*
 * Brackets a message-passing kernel: beginDecoder checks the shared arguments, messageScratch
 * sizes the working arrays from the checked model, and sweepOutputs turns the kernel's report into
 * an error or two outputs. The Call made by beginDecoder carries through the later steps, so it
 * must come first.
 */
#include "mex/families/sweeps.h"

#include "mex/interrupt.h"

namespace orvel::mex {

DecoderStart beginDecoder(const char* name, int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[], int nArgs, int nOutputs) {
  enum Arg { inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE, inMaxIter };
  DecoderStart d{begin(name, nlhs, plhs, nrhs, prhs, nArgs, nOutputs,
                       {inEdgeEnds, inNStates, inV, inE, inMaxIter},
                       "edgeEnds, nStates, V, E, maxIter must be int32"),
                 {}, 0};
  d.model = requireDecoderModel(d.call, inNodePot, inEdgePot, inEdgeEnds, inNStates, inV, inE);
  d.maxIter = sweepLimit(d.call, inMaxIter, "maxIter");
  return d;
}

MessageScratch messageScratch(Call& call, const PairwiseModel& m) {
  // Two messages per edge with maxState values each: 3 states and 4 edges give 24 entries.
  // Starting from Index keeps the product out of int32.
  const Index table = Index{m.maxState} * 2 * m.nEdges;
  MessageScratch t{};
  // The kernels write every entry of these before reading it.
  t.belief = unfilledScratch<double>(call, Index{m.maxState} * m.nNodes);
  t.oldMessages = unfilledScratch<double>(call, table);
  t.messages = unfilledScratch<double>(call, table);
  t.nodeProd = scratch<double>(call, m.maxState);
  return t;
}

double dampingFactor(const Call& call, int pos) {
  if (call.nrhs <= pos) return 0;
  requireRealDouble(call, pos, "damping");
  requireNonEmpty(call, pos, "damping");
  const double damping = doubleData(call, pos)[0];
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(damping >= 0 && damping < 1))
    fail(call, "dampingOutOfRange", "argument %d (damping) is %g; it must lie in [0, 1)", pos + 1,
         damping);
  return damping;
}

void sweepOutputs(Call& call, int k, const RunReport& report) {
  // Either failure ends the call here, before the two outputs below are made.
  if (report.outOfMemory)
    fail(call, "outOfMemory", "not enough memory for the model without its self-loops");
  if (report.cancelled) failInterrupted(call);
  *createInt32(call, k, 1, 1) = report.iterations;
  *createDouble(call, k + 1, 1, 1) = report.converged ? 1 : 0;
}

}  // namespace orvel::mex
