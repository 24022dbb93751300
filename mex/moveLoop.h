#pragma once
// The gateway of the compiled move loops (Orvel_Move_AlphaExpansion,
// Orvel_Move_ExpandShrinkLoop), written once for both:
//   [y, energy, moveEnergies, sweepEnergies] = f(nodePot, edgePot, edgeEnds, y0, maxSweeps)
//   [...] = f(nodeEnergy, edgeTables, edgeEnds, y0, maxSweeps, edgeTable, edgeWeight)
// Five arguments give a model in potentials, seven the compact energy model.
// Header-only, so that only the plug-ins that include it compile it and no
// other plug-in links the min-cut library.
#include <algorithm>
#include <cmath>

#include "kernels/mincut/moveCut.h"
#include "kernels/mincut/moveModels.h"
#include "mex/energyGateway.h"
#include "mex/gateway.h"
#include "mex/interrupt.h"

namespace orvel::mex {

namespace moveLoop {

enum Arg {
  inNodeTable, inEdgeTables, inEdgeEnds, inY0, inMaxSweeps, inEdgeTable, inEdgeWeight
};
constexpr int nPotentialArgs = 5, nCompactArgs = 7, nOutputs = 4;
// One fixed message for both forms, as every plug-in has one.
constexpr char classMessage[] = "edgeEnds, y0, maxSweeps (and edgeTable) must be int32";

struct Sizes {
  std::int32_t nNodes, maxState, nEdges, maxSweeps;
};

// End nodes, y0 in 1..maxState and the sweep limit, with the sizes z.
inline std::int32_t requireStartAndSweeps(const Call& call, const Sizes& z) {
  requireEndNodes(call, inEdgeEnds, z.nEdges, z.nNodes);
  requireElements(call, inY0, "y0", z.nNodes, "nNodes");
  requireRange(call, inY0, "y0", z.nNodes, 1, z.maxState, 0, "labelOutOfRange", "1..maxState");
  return sweepLimit(call, inMaxSweeps, "maxSweeps");
}

inline PotentialModel requirePotentialModel(const Call& call, Sizes* z) {
  const ModelSizes m = requirePotentials(call, inNodeTable, inEdgeTables, inEdgeEnds);
  *z = {m.nNodes, m.maxState, m.nEdges, 0};
  z->maxSweeps = requireStartAndSweeps(call, *z);
  const Index nodeCount = Index{z->nNodes} * z->maxState;
  const Index edgeCount = shapeElements({z->maxState, z->maxState, z->nEdges});
  const double* nodePot = doubleData(call, inNodeTable);
  const double* edgePot = doubleData(call, inEdgeTables);
  // Energies -log p: a zero, negative, infinite or NaN potential has none
  // that a cut can carry.
  for (int pos : {int{inNodeTable}, int{inEdgeTables}}) {
    const double* p = pos == inNodeTable ? nodePot : edgePot;
    const Index k = firstBadPotential(p, pos == inNodeTable ? nodeCount : edgeCount);
    if (k >= 0)
      fail(call, "badPotential",
           "argument %d (%s): entry %td is %g; the move loops need potentials in (0, Inf)",
           pos + 1, pos == inNodeTable ? "nodePot" : "edgePot", k + 1, p[k]);
  }
  return {nodePot, edgePot, int32Data(call, inEdgeEnds), z->nNodes, z->maxState, z->nEdges};
}

inline CompactModel requireCompactModel(const Call& call, Sizes* z) {
  // The compact model's own checks (mex/energyGateway.h); every node has
  // maxState states, and no incidence index is read.
  const CompactModel m = mex::requireCompactModel(
      call, {inNodeTable, inEdgeTables, inEdgeTable, inEdgeWeight, inEdgeEnds, -1, -1, -1});
  *z = {m.nNodes, m.maxState, m.nEdges, 0};
  z->maxSweeps = requireStartAndSweeps(call, *z);
  // The start must be a labelling the model allows.
  const std::int32_t* y0 = int32Data(call, inY0);
  for (Index n = 0; n < z->nNodes; ++n) {
    const double e = m.nodeEnergy[n + Index{z->nNodes} * (y0[n] - 1)];
    if (e == HUGE_VAL)
      fail(call, "forbiddenStart",
           "argument %d (y0): node %td starts in state %d, whose energy is Inf; start from a "
           "labelling of finite energy",
           inY0 + 1, n + 1, y0[n]);
  }
  return m;
}

}  // namespace moveLoop

// Runs one loop plug-in: checks, scratch, the kernel (Ctrl-C polled between
// moves), then the outputs. pairs: the loop's table of exhausted moves has
// maxState^2 entries (expansion-shrink) rather than maxState. loop(model,
// ...) is called with either model form.
template <class Loop>
void runMoveLoop(const char* name, MoveCut::ErrorFunction onError, bool pairs, Loop loop,
                 int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace moveLoop;
  const bool compact = nrhs > nPotentialArgs;
  Call call = compact ? begin(name, nlhs, plhs, nrhs, prhs, nCompactArgs, nOutputs,
                              {inEdgeEnds, inY0, inMaxSweeps, inEdgeTable}, classMessage)
                      : begin(name, nlhs, plhs, nrhs, prhs, nPotentialArgs, nOutputs,
                              {inEdgeEnds, inY0, inMaxSweeps}, classMessage);
  Sizes z;
  PotentialModel potentials{};
  CompactModel energies{};
  if (compact)
    energies = requireCompactModel(call, &z);
  else
    potentials = requirePotentialModel(call, &z);

  std::int32_t* y = createInt32(call, 0, z.nNodes, 1);
  std::copy(int32Data(call, inY0), int32Data(call, inY0) + z.nNodes, y);
  const Index K = z.maxState;
  const MoveLoopScratch scratch{
      compact ? nullptr : mex::scratch<double>(call, Index{z.nNodes} * K),
      compact ? nullptr : mex::scratch<std::int32_t>(call, z.nEdges),
      compact || sharedTableCapacity(z.maxState) == 0
          ? nullptr
          : mex::scratch<double>(call, sharedTableCapacity(z.maxState)),
      mex::scratch<double>(call, 2 * Index{z.nNodes}),
      mex::scratch<double>(call, 4 * Index{z.nEdges}),
      mex::scratch<std::int32_t>(call, z.nNodes),
      mex::scratch<std::uint8_t>(call, z.nNodes),
      mex::scratch<std::uint8_t>(call, pairs ? K * K : K)};
  const Cancel cancel = hostInterrupt();
  MoveLoopResult result;
  {
    // The trace's memory is the kernel's and is released before any error
    // below ends the call.
    MoveTrace trace;
    result = compact ? loop(energies, y, z.maxSweeps, cancel, onError, scratch, &trace)
                     : loop(potentials, y, z.maxSweeps, cancel, onError, scratch, &trace);
    if (result.status == MoveLoopStatus::done) {
      *createDouble(call, 1, 1, 1) = result.energy;
      const auto out = [&](int k, const std::vector<double>& v) {
        std::copy(v.begin(), v.end(), createDouble(call, k, static_cast<Index>(v.size()), 1));
      };
      out(2, trace.moves);
      out(3, trace.sweeps);
    }
  }
  switch (result.status) {
    case MoveLoopStatus::done: break;
    case MoveLoopStatus::interrupted: failInterrupted(call);
    case MoveLoopStatus::notFinite:
      fail(call, "notFinite",
           "the move of states %d and %d in sweep %d has infinite or NaN cut weights: the "
           "energies overflow a double",
           result.s1 + 1, result.s2 + 1, result.nSweeps + 1);
    case MoveLoopStatus::outOfMemory:
      fail(call, "outOfMemory", "out of memory for the trace of the moves");
  }
  finish(call);
}

}  // namespace orvel::mex
