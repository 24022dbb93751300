// The move loops' gateway body (mex/families/moveLoop.h).
#include "mex/families/moveLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kernels/moves/alphaExpansion.h"
#include "kernels/moves/expandShrinkLoop.h"
#include "kernels/moves/moveModels.h"
#include "mex/families/energyGateway.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"

namespace orvel::mex {

namespace {

// Where each argument stands (0-based) in the form called.
struct Positions {
  int nodeTable, edgeTables, edgeEnds, y0, maxSweeps, edgeTable, edgeWeight;
};
constexpr Positions potentialForm{0, 1, 2, 3, 4, -1, -1};
constexpr Positions compactForm{0, 1, 4, 5, 6, 2, 3};
constexpr Positions earlierCompactForm{0, 1, 2, 3, 4, 5, 6};
constexpr int nPotentialArgs = 5, nCompactArgs = 7, nOutputs = 4;
// One fixed message for both forms, as every plug-in has one.
constexpr char classMessage[] = "edgeEnds, y0, maxSweeps (and edgeTable) must be int32";

// The earlier compact order: its edgeEnds (argument 3) an int32 array of two
// columns, its y0 (4) and edgeTable (6) int32, its edgeWeight (7) not. In
// today's order arguments 4 and 7 are edgeWeight (double) and maxSweeps
// (int32), so no call valid in one order fits the other; any other call is
// read in today's order and its checks name the arguments of that order.
bool earlierCompactOrder(int nrhs, const mxArray* prhs[]) {
  return nrhs >= nCompactArgs && mxIsInt32(prhs[2]) && mxGetNumberOfDimensions(prhs[2]) == 2 &&
         mxGetN(prhs[2]) == 2 && mxIsInt32(prhs[3]) && mxIsInt32(prhs[5]) && !mxIsInt32(prhs[6]);
}

struct Sizes {
  std::int32_t nNodes, maxState, nEdges, maxSweeps;
};

// End nodes, y0 in 1..maxState and the sweep limit, with the sizes z.
std::int32_t requireStartAndSweeps(const Call& call, const Positions& at, const Sizes& z) {
  requireEndNodes(call, at.edgeEnds, z.nEdges, z.nNodes);
  requireElements(call, at.y0, "y0", z.nNodes, "nNodes");
  requireRange(call, at.y0, "y0", z.nNodes, 1, z.maxState, 0, "labelOutOfRange", "1..maxState");
  return sweepLimit(call, at.maxSweeps, "maxSweeps");
}

PotentialModel requirePotentialModel(const Call& call, Sizes* z) {
  constexpr Positions at = potentialForm;
  const ModelSizes sizes = requirePotentials(call, at.nodeTable, at.edgeTables, at.edgeEnds);
  *z = {sizes.nNodes, sizes.maxState, sizes.nEdges, 0};
  z->maxSweeps = requireStartAndSweeps(call, at, *z);
  const Index nodeCount = Index{z->nNodes} * z->maxState;
  const Index edgeCount = shapeElements({z->maxState, z->maxState, z->nEdges});
  const double* nodePot = doubleData(call, at.nodeTable);
  const double* edgePot = doubleData(call, at.edgeTables);
  // Energies -log p: a zero, negative, infinite or NaN potential has none
  // that a cut can carry.
  for (int pos : {at.nodeTable, at.edgeTables}) {
    const double* p = pos == at.nodeTable ? nodePot : edgePot;
    const Index k = firstBadPotential(p, pos == at.nodeTable ? nodeCount : edgeCount);
    if (k >= 0)
      fail(call, "badPotential",
           "argument %d (%s): entry %td is %g; the move loops need potentials in (0, Inf)", pos + 1,
           pos == at.nodeTable ? "nodePot" : "edgePot", k + 1, p[k]);
  }
  return {nodePot, edgePot, int32Data(call, at.edgeEnds), z->nNodes, z->maxState, z->nEdges};
}

CompactModel requireCompactModel(const Call& call, const Positions& at, Sizes* z) {
  // The compact model's own checks (mex/families/energyGateway.h); every node has
  // maxState states, and no incidence index is read.
  const CompactModel model = mex::requireCompactModel(
      call, {at.nodeTable, at.edgeTables, at.edgeTable, at.edgeWeight, at.edgeEnds, -1, -1, -1});
  *z = {model.nNodes, model.maxState, model.nEdges, 0};
  z->maxSweeps = requireStartAndSweeps(call, at, *z);
  // The start must be a labelling the model allows.
  const std::int32_t* y0 = int32Data(call, at.y0);
  for (Index n = 0; n < z->nNodes; ++n) {
    if (model.nodeEnergy[n + Index{z->nNodes} * (y0[n] - 1)] == HUGE_VAL)
      fail(call, "forbiddenStart",
           "argument %d (y0): node %td starts in state %d, whose energy is Inf; start from a "
           "labelling of finite energy",
           at.y0 + 1, n + 1, y0[n]);
  }
  return model;
}

// A trailing flag: a logical or real double scalar, nonzero for true; false
// when not given.
bool flagArgument(const Call& call, int pos, const char* argName, const char* meaning) {
  if (call.nrhs <= pos) return false;
  const mxArray* a = call.prhs[pos];
  const bool logical = mxGetClassID(a) == mxLOGICAL_CLASS;
  const bool real = mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
  if (!(logical || real) || mxGetNumberOfElements(a) != 1 || std::isnan(mxGetScalar(a)))
    fail(call, "badOption", "argument %d (%s) must be a logical or real double scalar (true %s)",
         pos + 1, argName, meaning);
  return mxGetScalar(a) != 0;
}

// The trailing shift: a finite real double scalar added to every energy the
// call reports (printed and returned); 0 when not given.
double shiftArgument(const Call& call, int pos) {
  if (call.nrhs <= pos) return 0;
  const mxArray* a = call.prhs[pos];
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) != 1 ||
      !std::isfinite(mxGetScalar(a)))
    fail(call, "badOption",
         "argument %d (shift) must be a finite real double scalar (added to every energy "
         "reported)",
         pos + 1);
  return mxGetScalar(a);
}

// Prints a sweep's line as the sweep ends, the time since the call began.
struct Progress {
  const char* label;
  double shift;
  std::chrono::steady_clock::time_point start;
  static void line(void* context, std::int32_t sweep, double energy) {
    const auto& p = *static_cast<const Progress*>(context);
    if (sweep == 0) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
    mexPrintf("  %s sweep %d: energy %.6f (%.2f s)\n", p.label, sweep, energy + p.shift, seconds);
    showOutputNow();
  }
};

// The trailing arguments truncate (the expansion loop only: see
// MoveLoopOptions) and verbose, from position pos.
MoveLoopOptions requireOptions(const Call& call, int pos, bool truncates) {
  MoveLoopOptions options;
  options.truncate = flagArgument(call, pos, "truncate", "truncates the terms a cut cannot carry");
  if (options.truncate && !truncates)
    fail(call, "badOption",
         "argument %d (truncate): this loop makes every term cuttable by its own rule; pass false",
         pos + 1);
  if (flagArgument(call, pos + 1, "verbose", "prints a line as each sweep ends"))
    options.report.call = Progress::line;
  return options;
}

}  // namespace

void runMoveLoop(const char* name, const char* label, const MoveCuts& cuts, MoveLoop loop, int nlhs,
                 mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // The loop's table of exhausted moves has maxState^2 entries for
  // expansion-shrink, maxState for the expansion, which alone takes truncate
  // true. Either form may end with the flags truncate and verbose and a
  // shift (potentials 6 to 8 arguments, compact 8 to 10).
  const bool pairs = loop == MoveLoop::expandShrink, truncates = loop == MoveLoop::expansion;
  // Six to eight arguments are potentials and flags where argument 4 is an
  // int32 y0 and argument 6 a scalar of another class; otherwise a compact
  // model (one short at six: refused as too few).
  const bool withFlags = nrhs > nPotentialArgs && nrhs <= nPotentialArgs + 3 &&
                         mxIsInt32(prhs[3]) && !mxIsInt32(prhs[5]) &&
                         mxGetNumberOfElements(prhs[5]) == 1;
  const bool compact = nrhs > nPotentialArgs && !withFlags;
  const Positions at = !compact                          ? potentialForm
                       : earlierCompactOrder(nrhs, prhs) ? earlierCompactForm
                                                         : compactForm;
  Call call = compact ? begin(name, nlhs, plhs, nrhs, prhs, nCompactArgs, nOutputs,
                              {at.edgeEnds, at.y0, at.maxSweeps, at.edgeTable}, classMessage)
                      : begin(name, nlhs, plhs, nrhs, prhs, nPotentialArgs, nOutputs,
                              {at.edgeEnds, at.y0, at.maxSweeps}, classMessage);
  Sizes z;
  PotentialModel potentials{};
  CompactModel compactModel{};
  if (compact)
    compactModel = requireCompactModel(call, at, &z);
  else
    potentials = requirePotentialModel(call, &z);
  const int flags = compact ? nCompactArgs : nPotentialArgs;
  MoveLoopOptions options = requireOptions(call, flags, truncates);
  const double shift = shiftArgument(call, flags + 2);
  Progress progress{label, shift, std::chrono::steady_clock::now()};
  options.report.context = &progress;

  std::int32_t* y = createInt32(call, 0, z.nNodes, 1);
  std::copy(int32Data(call, at.y0), int32Data(call, at.y0) + z.nNodes, y);
  const Index maxState = z.maxState;
  const MoveLoopScratch scratch{
      compact ? nullptr : mex::scratch<double>(call, Index{z.nNodes} * maxState),
      compact ? nullptr : mex::scratch<std::int32_t>(call, z.nEdges),
      compact || sharedTableCapacity(z.maxState) == 0
          ? nullptr
          : mex::scratch<double>(call, sharedTableCapacity(z.maxState)),
      mex::scratch<double>(call, 2 * Index{z.nNodes}),
      mex::scratch<double>(call, 4 * Index{z.nEdges}),
      mex::scratch<std::int32_t>(call, z.nNodes),
      mex::scratch<std::uint8_t>(call, z.nNodes),
      mex::scratch<std::uint8_t>(call, pairs ? maxState * maxState : maxState)};
  const Cancel cancel = hostInterrupt();
  RunReport result;
  {
    // The trace's memory is the kernel's and is released before any error
    // below ends the call.
    MoveTrace trace;
    const auto run = [&](const auto& model) {
      return loop == MoveLoop::expansion
                 ? alphaExpansion(model, y, z.maxSweeps, cancel, cuts, scratch, &trace, options)
                 : expandShrinkLoop(model, y, z.maxSweeps, cancel, cuts, scratch, &trace, options);
    };
    result = compact ? run(compactModel) : run(potentials);
    if (!result.cancelled && !result.notFinite && !result.outOfMemory) {
      *createDouble(call, 1, 1, 1) = result.energy + shift;
      const auto out = [&](int k, const EnergySeries& series) {
        double* o = createDouble(call, k, series.size(), 1);
        for (Index j = 0; j < series.size(); ++j) o[j] = series[j] + shift;
      };
      out(2, trace.moves);
      out(3, trace.sweeps);
    }
  }
  if (result.cancelled) failInterrupted(call);
  if (result.notFinite)
    fail(call, "notFinite",
         "the move of states %d and %d in sweep %d has infinite or NaN cut weights: the "
         "energies overflow a double",
         result.s1 + 1, result.s2 + 1, result.iterations + 1);
  if (result.outOfMemory) fail(call, "outOfMemory", "out of memory for the trace of the moves");
  finish(call);
}

}  // namespace orvel::mex
