#pragma once
// The models the kernel tests, the stand-in host's fuzzer and thread test, and
// the benchmarks share: a pairwise model and a conditional model held in
// vectors in the stored layouts, their incidence index, grid and random
// generators, one small random generator, and the two comparisons of results
// (sameBits, sameBytes).
#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "kernels/conditional/conditionalModel.h"

namespace orvel::testing {

using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

// A pairwise model; edgeEnds column-major: all first ends, then all second
// ends. weights: one per edge, for the tree-reweighted decoder.
struct Model {
  std::int32_t nNodes = 0, maxState = 0, nEdges = 0;
  Reals nodePot, edgePot;
  Ints edgeEnds, nStates, V, E;
  Reals weights;
};

// edgeEnds from the first and the second ends of each edge.
Ints edgeList(const Ints& first, const Ints& second);

// nEdges, V and E from edgeEnds (with nNodes set).
void index(Model& m);

// The edges of a rows x cols 4-connected grid whose node (r, c) is number
// 1 + r + rows*c: first every edge down a column (column by column), then
// every edge to the next column.
Ints gridEdges(std::int32_t rows, std::int32_t cols);

// The share of potential entries that are 0, NaN and +Inf.
struct OddValues {
  double zeros = 0, nans = 0, infs = 0;
};

// A random model from `seed`: mixed state counts in 1..maxState (all maxState
// when `uniform`), self-loops, parallel edges in both orientations, the last
// two nodes without edges; potentials in (0, 1] but for the odd shares, and
// weights in (0.05, 1.5] with some 0.5 and 1. The draws do not depend on the
// odd shares' being zero, so a model with and without them has the same graph.
Model randomModel(std::uint32_t seed, std::int32_t nNodes, std::int32_t maxState,
                  std::int32_t nEdges, OddValues odd = {}, bool uniform = false);

// A rows x cols 4-connected grid of maxState states a node, its edges node by node
// (down, then to the next column), potentials uniform in [0.05, 1): the shape
// the decoders meet on images.
Model gridModel(std::uint32_t seed, std::int32_t rows, std::int32_t cols, std::int32_t maxState);

// Bit for bit, signed zeros included; any NaN matches any NaN, since which
// operand's NaN a product passes on is the compiler's choice of operand order.
// For results of two different codes (a kernel and its transcription).
bool sameBits(const Reals& x, const Reals& y);
bool sameBits(double x, double y);

// The same bytes, NaN payloads included: for the same code run twice (on other
// threads, after a cancel), which must repeat itself exactly.
bool sameBytes(const Reals& x, const Reals& y);
bool sameBytes(double x, double y);

// A linear congruential generator: the same draws on every platform and
// standard library (the <random> distributions are not specified bit for
// bit), for tests whose cases must not move.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
  // 0..n-1 from the high bits: the low bits of this generator have short periods.
  std::int32_t below(std::int32_t n) {
    return static_cast<std::int32_t>((next() >> 16) % static_cast<std::uint32_t>(n));
  }
  // [lo, hi) in steps of (hi - lo) 2^-24.
  double uniform(double lo = 0, double hi = 1) {
    return lo + (hi - lo) * (next() >> 8) * 0x1p-24;
  }
};

// A conditional model with every array in its stored layout.
struct ConditionalModel {
  std::int32_t nNodes = 0, nEdges = 0, maxState = 0, nInstances = 1, nNodeFeatures = 0,
               nEdgeFeatures = 0;
  Ints edgeEnds, nStates, V, E, nodeMap, edgeMap, Y;
  Reals params, nodeFeatures, edgeFeatures;

  Index nodeMapAt(Index n, Index s, Index f) const { return at(n, s, f, nNodes, maxState); }
  Index edgeMapAt(Index s1, Index s2, Index e, Index f) const {
    return s1 + maxState * (s2 + maxState * (e + Index{nEdges} * f));
  }
  double nodeX(Index i, Index f, Index n) const {
    return nodeFeatures[at(i, f, n, nInstances, nNodeFeatures)];
  }
  double edgeX(Index i, Index f, Index e) const {
    return edgeFeatures[at(i, f, e, nInstances, nEdgeFeatures)];
  }
  std::int32_t a(Index e) const { return edgeEnds[e] - 1; }
  std::int32_t b(Index e) const { return edgeEnds[e + nEdges] - 1; }

  // The view the kernels take (V and E as held, which may be empty).
  orvel::ConditionalModel view() const {
    return {nodeFeatures.data(), edgeFeatures.data(), nodeMap.data(), edgeMap.data(),
            nStates.data(),      edgeEnds.data(),     V.data(),       E.data(),
            nNodes,              nEdges,              maxState,       nInstances,
            nNodeFeatures,       nEdgeFeatures};
  }
};

// V and E of a conditional model from its edgeEnds (nNodes, nEdges set).
void index(ConditionalModel& m);

}  // namespace orvel::testing
