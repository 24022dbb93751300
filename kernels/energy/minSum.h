#pragma once
// What the two energy-domain decoders (treeReweightedMinSum, loopyMinSum)
// share: their scratch, their progress report and their stop tolerance; they
// report how a run ended in a RunReport (core/runReport.h): the iterations
// run, whether the stop rule was met, whether cancel stopped the run (y then
// holds the best labelling so far), the energy of the labelling returned and
// (tree-reweighted) the largest lower bound found.
//
// Both decode a CompactModel (kernels/energy/compactModel.h) by min-sum
// messages in energy space, never as probabilities. An iteration is a forward
// pass over the nodes in ascending order and a backward pass in descending
// order. At node s's turn, with hat(x) = nodeEnergy(s, x) plus every message
// into s in its incidence order, s sends along each edge e to a node t that
// comes later in the pass:
//   h(x)   = gamma(s) * hat(x) - (message into s along e)(x)
//   raw(y) = min over x of h(x) + (w(e) * T(x, y))   (kernels/energy/detail/edgeMessage.h)
//   c      = min over y of raw(y)
//   message into t along e: (raw(y) - c) + 0.0       (so every message has least entry 0)
// Each message is written in place and read by later turns of the same pass.
// Each pass also labels the nodes in its order, at their turns: node s takes
// the first state x with the least nodeEnergy(s, x) plus, in incidence
// order, the edge energy to each neighbour already labelled in this pass, or
// the message from each neighbour not yet labelled. The labelling of every
// pass is scored (compactEnergy) and the best one kept, the start labelling
// (each node's first least energy) included; a lower energy replaces the best
// one, an equal one does not.
//
// Every sum and minimum is taken in the order written here: the results are
// the same bits from run to run, for every thread count and on every machine
// with IEEE doubles. A team of threads runs each pass in an order in which
// every node's turn still follows its neighbours' earlier in the pass, so
// each turn reads and writes what it does on one thread; sums over the whole
// pass are formed after it, in pass order. Messages stay finite for every
// model checkCompactModel takes.
#include <cstdint>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/runReport.h"
#include "kernels/energy/compactModel.h"

namespace orvel {

// A pass of the tree-reweighted decoder stops the run once its bound rises by
// no more than this fraction of itself, or the best energy lies within it of
// the bound; the loopy decoder stops once no message entry moved by more than
// this fraction of the largest entry.
constexpr double energyTolerance = 1e-7;

// Scratch of both decoders, zero-filled by the caller:
//   messages  maxState * 2 * nEdges doubles; column e holds the message into
//             the edge's second end, column nEdges + e the one into its first
//   work      minSumWorkSize(maxState) doubles
//   labels    nNodes int32
//   shapes    minSumShapeBytes(nTables) bytes, aligned for a double: what
//             the passes know of each table, laid out by the kernel

constexpr Index minSumWorkSize(Index maxState) noexcept { return 7 * maxState + 1; }
Index minSumShapeBytes(Index nTables) noexcept;

struct MinSumScratch {
  double* messages;
  double* work;
  std::int32_t* labels;
  void* shapes;
};

// A report after each iteration, made on the caller's thread between
// iterations: the iteration (1-based), the lower energy of its two
// labellings, its bound (tree-reweighted) or its largest message change
// (loopy), and the seconds since the run began. A null report is not made.
struct MinSumProgress {
  void (*report)(void* context, std::int32_t iteration, double energy, double value,
                 double seconds) = nullptr;
  void* context = nullptr;
};

}  // namespace orvel
