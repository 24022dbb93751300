/*
 * Turns the host's arguments into a compact energy model and runs an energy-domain decoder on it.
 * requireCompactModel proves classes, shapes and index ranges first, then lets checkCompactModel
 * inspect the values and translates its fault into an error with 1-based subscripts. minSumGateway
 * builds on that view: it reads the optional arguments, makes outputs and scratch, calls the
 * kernel passed to it, and copies the trace out before finish frees the scratch. Progress travels
 * back through a callback whose context is a local of the gateway.
 */
#include "mex/families/energyGateway.h"

#include <cmath>
#include <cstdio>

#include "mex/interrupt.h"

namespace orvel::mex {
namespace {

// A value as the user writes it: NaN, Inf, -Inf, or %g.
struct Shown {
  char text[32];
};
// Returned by value, so in fail(..., shown(t).text) the temporary buffer lives until the full call
// expression ends; a pointer kept beyond that would dangle.
Shown shown(double x) {
  Shown out{};
  // Only NaN differs from itself. NaN and the infinities are spelled out because %g would print
  // them in lower case.
  if (x != x) std::snprintf(out.text, sizeof out.text, "NaN");
  else if (x == INFINITY || x == -INFINITY) std::snprintf(out.text, sizeof out.text, x > 0 ? "Inf" : "-Inf");
  else std::snprintf(out.text, sizeof out.text, "%g", x);
  return out;
}

// The optional tolerance: a real double scalar, finite and >= 0.
double stopTolerance(const Call& call, int pos) {
  requireRealDouble(call, pos, "tolerance");
  requireNonEmpty(call, pos, "tolerance");
  const double t = doubleData(call, pos)[0];
  // Written as !(t >= 0) so that NaN is refused along with negative values; t < 0 would let NaN
  // through.
  if (!(t >= 0) || t == INFINITY)
    fail(call, "badTolerance", "argument %d (tolerance) is %s; it must be finite and >= 0 (0 runs maxIter iterations)",
         pos + 1, shown(t).text);
  return t;
}

// The optional progress switch: a real double scalar, nonzero to print.
bool progressWanted(const Call& call, int pos) {
  requireRealDouble(call, pos, "progress");
  requireNonEmpty(call, pos, "progress");
  // NaN compares unequal to 0 and so switches printing on.
  return doubleData(call, pos)[0] != 0;
}

// One line per iteration, printed and flushed at once (Octave's stdout, or a
// redraw in MATLAB, which flushes its command window).
struct ProgressLine {
  const char* name;
  const char* what;  // "bound" or "change"
};
void printProgress(void* context, std::int32_t iteration, double energy, double value,
                   double seconds) {
  // The context must point to a ProgressLine that outlives the kernel's run.
  const ProgressLine& line = *static_cast<const ProgressLine*>(context);
  mexPrintf("Orvel_%s: iteration %d, energy %.10g, %s %.10g, %.3f s\n", line.name, iteration,
            energy, line.what, value, seconds);
  mexEvalString("if exist ('OCTAVE_VERSION', 'builtin'), fflush (stdout); else, drawnow; end");
}

}  // namespace

CompactModel requireCompactModel(const Call& call, const CompactArgs& at) {
  requireRealDouble(call, at.nodeEnergy, "nodeEnergy");
  requireRealDouble(call, at.edgeTables, "edgeTables");
  requireRealDouble(call, at.edgeWeight, "edgeWeight");
  CompactModel m{};
  m.nNodes = rows(call, at.nodeEnergy, "nodeEnergy");
  m.maxState = cols(call, at.nodeEnergy, "nodeEnergy");
  m.nEdges = edgeCount(call, at.edgeEnds);
  // A trailing zero dimension (nNodes x maxState x 0) leaves no elements.
  requireElements(call, at.nodeEnergy, "nodeEnergy", Index{m.nNodes} * m.maxState,
                  "nNodes*maxState");
  const std::int32_t tableRows = rows(call, at.edgeTables, "edgeTables");
  const std::int32_t tableCols = cols(call, at.edgeTables, "edgeTables");
  m.nTables = dim(call, at.edgeTables, 2, "edgeTables");
  // Both dimensions must equal maxState exactly, since table entries are located with maxState as
  // the stride.
  if (tableRows != m.maxState || tableCols != m.maxState)
    fail(call, "tableShape",
         "argument %d (edgeTables) is %d x %d per table; it must be maxState x maxState = %d x %d",
         at.edgeTables + 1, tableRows, tableCols, m.maxState, m.maxState);
  // An array without elements can still have a third dimension of 1, as a 0 x 0 one does. Setting
  // the count to 0 keeps an edge from naming a table that holds nothing.
  if (numel(call, at.edgeTables) == 0) m.nTables = 0;
  requireElements(call, at.edgeTable, "edgeTable", m.nEdges, "nEdges");
  requireElements(call, at.edgeWeight, "edgeWeight", m.nEdges, "nEdges");
  requireEndNodes(call, at.edgeEnds, m.nEdges, m.nNodes);
  if (at.nStates >= 0) requireStateCounts(call, at.nStates, m.nNodes, m.maxState);
  m.nodeEnergy = doubleData(call, at.nodeEnergy);
  m.edgeTables = doubleData(call, at.edgeTables);
  m.edgeTable = int32Data(call, at.edgeTable);
  m.edgeWeight = doubleData(call, at.edgeWeight);
  m.edgeEnds = int32Data(call, at.edgeEnds);
  // Null stands for maxState states at every node, as the allForbidden message below also assumes.
  m.nStates = at.nStates >= 0 ? int32Data(call, at.nStates) : nullptr;

  // Runs only after the sizes and end nodes are proved, because it reads the arrays through the
  // view. The fault's index is 0-based and flat; what it counts depends on the kind: edges, nodes
  // or array elements.
  const CompactModelFault f = checkCompactModel(m);
  const Index N = m.nNodes, S = m.maxState;
  switch (f.kind) {
    case CompactModelFault::none:
      // The incidence index last: a fault of edgeEnds is named as such.
      if (at.V >= 0) {
        requireIncidence(call, at.V, at.E, at.edgeEnds, m.nNodes, m.nEdges);
        m.V = int32Data(call, at.V);
        m.E = int32Data(call, at.E);
      }
      return m;
    case CompactModelFault::tableOutOfRange:
      fail(call, "tableOutOfRange", "argument %d (edgeTable): entry %td is %d, outside 1..nTables = 1..%d",
           at.edgeTable + 1, f.index + 1, m.edgeTable[f.index], m.nTables);
    case CompactModelFault::badWeight:
      fail(call, "badWeight", "argument %d (edgeWeight): entry %td is %s; each must be finite and >= 0",
           at.edgeWeight + 1, f.index + 1, shown(f.value).text);
    case CompactModelFault::selfLoop:
      fail(call, "selfLoop", "argument %d (edgeEnds): edge %td joins node %d to itself; an edge needs two nodes",
           at.edgeEnds + 1, f.index + 1, m.edgeEnds[f.index]);
    case CompactModelFault::tableNotFinite:
      // With S = 3, index 14 is entry (3,2,2), since 2 + 3*1 + 9*1 = 14.
      fail(call, "tableNotFinite", "argument %d (edgeTables): entry (%td,%td,%td) is %s; table entries must be finite",
           at.edgeTables + 1, f.index % S + 1, f.index / S % S + 1, f.index / (S * S) + 1,
           shown(f.value).text);
    case CompactModelFault::badNodeEnergy:
      // With N = 4, index 6 is row 3, column 2: node 3 in state 2.
      fail(call, "badNodeEnergy",
           "argument %d (nodeEnergy): entry (%td,%td) is %s; a node energy must be finite or +Inf (forbidden)",
           at.nodeEnergy + 1, f.index % N + 1, f.index / N + 1, shown(f.value).text);
    case CompactModelFault::allForbidden:
      fail(call, "allForbidden",
           "argument %d (nodeEnergy): every state 1..nStates(%td) = 1..%d of node %td is +Inf (forbidden)",
           at.nodeEnergy + 1, f.index + 1,
           m.nStates != nullptr ? m.nStates[f.index] : m.maxState, f.index + 1);
    case CompactModelFault::energyTooLarge:
      // Here the value is the magnitude reached by the three arrays together, so no single entry
      // is named.
      fail(call, "energyTooLarge",
           "arguments %d, %d and %d (nodeEnergy, edgeTables, edgeWeight): the energies reach %g, "
           "above 2^900 = %g, where sums could overflow; scale them down",
           at.nodeEnergy + 1, at.edgeTables + 1, at.edgeWeight + 1, f.value, largestEnergyScale);
  }
  // Every fault case above ends in fail, which does not return, so control gets here only for a
  // kind that no case lists.
  return m;
}

void minSumGateway(const char* name, bool withBound, MinSumKernel kernel, int nlhs,
                   mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // The enumerators follow the argument order, so nArgs is 9 and doubles as the 0-based position
  // of the optional tolerance, with progress at 10.
  enum Arg { inNodeEnergy, inEdgeTables, inEdgeTable, inEdgeWeight, inEdgeEnds, inNStates, inV,
             inE, inMaxIter, nArgs };
  constexpr char classMessage[] = "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32";
  // The trace is the last output, so its index plus one is the output count: 4 with a bound, 3
  // without.
  const int traceOutput = withBound ? 3 : 2;
  Call call = begin(name, nlhs, plhs, nrhs, prhs, nArgs, traceOutput + 1,
                    {inEdgeTable, inEdgeEnds, inNStates, inV, inE, inMaxIter}, classMessage);
  const CompactModel m = requireCompactModel(
      call, {inNodeEnergy, inEdgeTables, inEdgeTable, inEdgeWeight, inEdgeEnds, inNStates, inV, inE});
  const std::int32_t maxIter = sweepLimit(call, inMaxIter, "maxIter");
  const double tolerance = call.nrhs > nArgs ? stopTolerance(call, nArgs) : energyTolerance;
  // Progress is positional, so a caller who wants it must also pass a tolerance.
  const bool printing = call.nrhs > nArgs + 1 && progressWanted(call, nArgs + 1);

  std::int32_t* y = createInt32(call, 0, m.nNodes, 1);
  double* energy = createDouble(call, 1, 1, 1);
  double* bound = withBound ? createDouble(call, 2, 1, 1) : nullptr;
  const Index S = m.maxState;
  const MinSumScratch z{scratch<double>(call, S * 2 * m.nEdges),
                        scratch<double>(call, minSumWorkSize(S)),
                        scratch<std::int32_t>(call, m.nNodes),
                        scratchBlock(call, minSumShapeBytes(m.nTables), 1)};
  const bool traced = call.nlhs > traceOutput;
  // The number of iterations is unknown before the run, so there is room for maxIter pairs; a
  // negative maxIter counts as 0 and cannot give a negative size.
  double* trace = traced ? scratch<double>(call, 2 * Index{maxIter > 0 ? maxIter : 0}) : nullptr;
  ProgressLine line{name, withBound ? "bound" : "change"};
  const MinSumProgress progress{printing ? printProgress : nullptr, &line};
  const RunReport r = kernel(m, maxIter, tolerance, hostInterrupt(), y, trace, z,
                                configuredThreadCount(), progress);
  // Tested before any result is stored, so a cancelled run never returns to the caller as a
  // finished one.
  if (r.cancelled) failInterrupted(call);
  *energy = r.energy;
  if (bound != nullptr) *bound = r.bound;
  if (traced) {
    // Made only now because its row count is the number of iterations run: stopping after 7 of 100
    // gives a 7 x 2 array.
    double* out = createDouble(call, traceOutput, r.iterations, 2);
    for (Index i = 0; i < r.iterations; ++i) {
      // The kernel's pairs are split into two columns: with 3 iterations, trace[2] and trace[3] go
      // to out[1] and out[4].
      out[i] = trace[2 * i];
      out[i + r.iterations] = trace[2 * i + 1];
    }
  }
  // Must stay last, since trace and the kernel's work arrays are scratch that it frees.
  finish(call);
}

}  // namespace orvel::mex
