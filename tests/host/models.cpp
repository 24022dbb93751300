/*
 * Draws random argument lists for the plug-ins and then damages them. Most builders start from a
 * small random graph, and each returns its arguments in the order its plug-in takes them, tagged
 * with a role and, for integers, an allowed range. The plugins table ties a plug-in's name to its
 * builder, and mutate later uses the tags to choose what to change and whether the list still
 * counts as valid. Randomness comes solely from the generator passed in, and braced argument lists
 * are evaluated left to right, so adding or moving a draw changes everything drawn after it.
 */
#include "models.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/models/testModels.h"

namespace orvel::fuzz {
namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// Both ends are included and lo must not exceed hi. Callers that draw an index up to size() - 1
// therefore have to rule out an empty container first.
int uniform(Rng& r, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); }
double real(Rng& r, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }
bool chance(Rng& r, double p) { return std::bernoulli_distribution(p)(r); }

// One zero dimension makes the product 0, which is how an array can claim a huge dimension and
// still hold no values.
mwSize numel(const std::vector<mwSize>& dims) {
  mwSize n = 1;
  for (const mwSize d : dims) n *= d;
  return n;
}

// Fills an array of the given shape with reals in [lo, hi). The role starts as data, under which
// mutate may store NaN or infinity and leave the call valid; builders with stricter inputs change
// the role afterwards.
Arg doubles(std::vector<mwSize> dims, Rng& r, double lo, double hi) {
  Arg a{mxDOUBLE_CLASS, std::move(dims), {}, Role::data};
  // Reads a.dims because the parameter dims has already been moved from.
  a.values.resize(static_cast<std::size_t>(numel(a.dims)));
  for (double& v : a.values) v = real(r, lo, hi);
  return a;
}

// Values are kept as double, which holds each 32-bit integer exactly. The count is not checked
// against dims, so the caller must pass matching ones; lo and hi are what oddInt later steps just
// outside of.
Arg ints(std::vector<mwSize> dims, std::vector<std::int32_t> values, std::int32_t lo,
         std::int32_t hi, Role role = Role::index) {
  Arg a{mxINT32_CLASS, std::move(dims), std::vector<double>(values.begin(), values.end()), role,
        lo, hi};
  return a;
}

Arg scalar(std::int32_t value, std::int32_t lo, std::int32_t hi) {
  return ints({1, 1}, {value}, lo, hi, Role::scalar);
}

// A vector of n entries, as a column or a row: only the count matters.
std::vector<mwSize> vec(Rng& r, mwSize n) {
  return chance(r, 0.7) ? std::vector<mwSize>{n, 1} : std::vector<mwSize>{1, n};
}

// The graph part of a shared test model (no potentials: the fuzzer draws its
// own arguments).
using Graph = testing::Model;

// Up to 6 nodes of 1..4 (sometimes up to 16) states and 8 edges (self-loops and repeated edges
// included); V and E from the incidence builder.
Graph graph(Rng& r) {
  Graph g;
  g.nNodes = chance(r, 0.05) ? 0 : uniform(r, 1, 6);
  // Now and then a wide table, where kernels may take their own paths.
  static constexpr std::int32_t wide[] = {5, 8, 16};
  g.maxState = chance(r, 0.1) ? wide[uniform(r, 0, 2)] : uniform(r, 1, 4);
  // Without nodes there is no end to draw: uniform(r, 1, 0) below would have an inverted range.
  const std::int32_t nEdges = g.nNodes == 0 ? 0 : uniform(r, 0, 8);
  g.nStates.resize(g.nNodes);
  const bool full = chance(r, 0.3);  // every node with maxState states
  for (auto& s : g.nStates) s = full ? g.maxState : uniform(r, 1, g.maxState);
  // Stored by column, as an nEdges x 2 array: edge e has its first end at e and its second at e +
  // nEdges.
  g.edgeEnds.resize(2 * nEdges);
  for (auto& n : g.edgeEnds) n = uniform(r, 1, g.nNodes);
  // Has to follow the filling of edgeEnds, since the argument helpers read g.nEdges, g.V and g.E,
  // which are not set here.
  testing::index(g);
  return g;
}

// Conditional models take maxState from nStates, so it is their largest entry.
Graph conditionalGraph(Rng& r) {
  Graph g = graph(r);
  // States 2, 3, 1 drawn under a maxState of 4 give 3. An empty graph is handled apart because
  // max_element would return the end iterator, which must not be dereferenced.
  g.maxState = g.nNodes == 0 ? 0 : *std::max_element(g.nStates.begin(), g.nStates.end());
  return g;
}

Arg edgeEnds(const Graph& g) { return ints({g.nEdges, 2}, g.edgeEnds, 1, g.nNodes); }
Arg nStates(const Graph& g, Rng& r) { return ints(vec(r, g.nNodes), g.nStates, 1, g.maxState); }
// With 5 nodes and 3 edges this has 6 entries in 1..7, and E below has 6 entries in 1..3.
Arg V(const Graph& g, Rng& r) { return ints(vec(r, g.nNodes + 1), g.V, 1, 2 * g.nEdges + 1); }
Arg E(const Graph& g, Rng& r) { return ints(vec(r, 2 * g.nEdges), g.E, 1, g.nEdges); }
Arg nodePot(const Graph& g, Rng& r) { return doubles({g.nNodes, g.maxState}, r, 0.05, 2); }
Arg edgePot(const Graph& g, Rng& r) {
  return doubles({g.maxState, g.maxState, g.nEdges}, r, 0.05, 2);
}
// Zero and negative counts are drawn on purpose and count as valid input. The 0, 0 range is a
// filler: mutate never sends the iterations role to oddInt.
Arg maxIter(Rng& r) {
  return ints({1, 1}, {chance(r, 0.01) ? 1000 : uniform(r, -1, 30)}, 0, 0, Role::iterations);
}

// A labelling in 1..nStates(n) (or 1..maxState where nStates is not passed).
std::vector<std::int32_t> labels(const Graph& g, Rng& r, bool byNStates) {
  std::vector<std::int32_t> y(g.nNodes);
  for (std::int32_t n = 0; n < g.nNodes; ++n)
    y[n] = uniform(r, 1, byNStates ? g.nStates[n] : g.maxState);
  return y;
}

std::vector<Arg> buildIncidenceModel(Rng& r) {
  const Graph g = graph(r);
  // One time in five the count goes up to 3 past the graph's own, so the last nodes have no edges.
  const std::int32_t nNodes = g.nNodes + (chance(r, 0.2) ? uniform(r, 0, 3) : 0);
  // The upper bound leaves room for nNodes + 1 in 32 bits, and makes int32Max the first value past
  // the range that oddInt can return.
  return {edgeEnds(g), scalar(nNodes, 0, int32Max - 1)};
}

std::vector<Arg> scoreLabelingModel(Rng& r) {
  const Graph g = graph(r);
  return {ints(vec(r, g.nNodes), labels(g, r, false), 1, g.maxState), nodePot(g, r),
          edgePot(g, r), edgeEnds(g)};
}

std::vector<Arg> reduceObservedModel(Rng& r) {
  const Graph g = graph(r);
  // Half the nodes get 0, the others a state they really have. Zero is inside the range passed
  // below, unlike for the label arrays, whose range starts at 1.
  std::vector<std::int32_t> clamped(g.nNodes);
  for (std::int32_t n = 0; n < g.nNodes; ++n)
    clamped[n] = chance(r, 0.5) ? 0 : uniform(r, 1, g.nStates[n]);
  return {nodePot(g, r), edgePot(g, r), nStates(g, r), edgeEnds(g), V(g, r), E(g, r),
          ints(vec(r, g.nNodes), clamped, 0, g.maxState)};
}

// A 24x24 grid of 16 states: big enough for the decoders to run a sweep on
// several threads when ORVEL_NUM_THREADS allows it.
Graph gridGraph() {
  Graph g;
  g.nNodes = 24 * 24;
  g.maxState = 16;
  g.nStates.assign(g.nNodes, g.maxState);
  g.edgeEnds = testing::gridEdges(24, 24);
  testing::index(g);
  return g;
}

// The decoders' graph, now and then the grid with a few sweeps.
std::vector<Arg> decoderModel(Rng& r) {
  const bool big = chance(r, 0.05);
  const Graph g = big ? gridGraph() : graph(r);
  // treeWeightedModel reads the edge count from position 2 of this list, so edgeEnds has to stay
  // third.
  return {nodePot(g, r), edgePot(g, r), edgeEnds(g), nStates(g, r), V(g, r), E(g, r),
          big ? ints({1, 1}, {uniform(r, 1, 6)}, 0, 0, Role::iterations) : maxIter(r)};
}

std::vector<Arg> loopyModel(Rng& r) { return decoderModel(r); }

std::vector<Arg> treeWeightedModel(Rng& r) {
  std::vector<Arg> args = decoderModel(r);
  // The row count of edgeEnds is the edge count; a graph without edges gives 0 and an empty weight
  // vector.
  const std::int32_t nEdges = static_cast<std::int32_t>(args[2].dims[0]);
  Arg weights = doubles(vec(r, nEdges), r, 0.1, 1);
  // Under this role mutate clears valid when it writes a value that is not above zero, NaN
  // included.
  weights.role = Role::positive;
  args.push_back(weights);
  return args;
}

// A sum-product model, with a damping factor in [0, 0.9] one time in two.
std::vector<Arg> withDamping(std::vector<Arg> args, Rng& r) {
  // The damping factor is optional and goes last, so the list without it is a complete call as
  // well.
  if (uniform(r, 0, 1) == 1) {
    Arg damping = doubles({1, 1}, r, 0, 0.9);
    damping.role = Role::bounded;
    args.push_back(damping);
  }
  return args;
}
std::vector<Arg> sumProductModel(Rng& r) { return withDamping(decoderModel(r), r); }
// The tree weights are appended before withDamping runs, which keeps the damping factor behind
// them.
std::vector<Arg> treeWeightedSumModel(Rng& r) { return withDamping(treeWeightedModel(r), r); }

// The compact energy model over g with its self-loops turned into edges to
// the next node (an edge of the compact model joins two nodes): nTables
// tables, some banded (Potts or truncated), a few forbidden states but never
// a node's first, weights >= 0 with some 0.
std::vector<Arg> compactEnergyModel(Rng& r) {
  Graph g = graph(r);
  // The drawn count is kept apart because it is the offset of the second ends until edgeEnds is
  // replaced below.
  const std::int32_t nDrawn = g.nEdges;
  // A loop at node 3 of 5 becomes 3-4, and one at node 5 wraps to 5-1. In a one-node graph 1 % 1 +
  // 1 is 1 again, so the loop remains and is dropped by the next pass.
  for (std::int32_t e = 0; e < nDrawn; ++e)
    if (g.edgeEnds[e] == g.edgeEnds[e + nDrawn]) g.edgeEnds[e + nDrawn] = g.edgeEnds[e] % g.nNodes + 1;
  std::vector<std::int32_t> edges, ends;
  for (std::int32_t e = 0; e < nDrawn; ++e)
    if (g.edgeEnds[e] != g.edgeEnds[e + nDrawn]) edges.push_back(e);
  const std::int32_t nEdges = static_cast<std::int32_t>(edges.size());
  // All first ends go in before all second ends to keep the column layout: edges 1-2 and 2-3 are
  // stored as 1, 2, 2, 3.
  for (const std::int32_t e : edges) ends.push_back(g.edgeEnds[e]);
  for (const std::int32_t e : edges) ends.push_back(g.edgeEnds[e + nDrawn]);
  g.edgeEnds = ends;
  // The V and E from graph() describe the edges before the rewrite, so they must be rebuilt before
  // the return below reads them.
  testing::index(g);

  const std::int32_t maxState = g.maxState, nTables = uniform(r, 1, 3);
  Arg nodeEnergy = doubles({g.nNodes, maxState}, r, -5, 5);
  // Starting at nNodes skips the first column, which is state 1 of each node. With 3 nodes and 2
  // states, k runs over 3..5, state 2 of the three nodes. moveLoopModel relies on that finite
  // first column to find a start.
  for (std::int32_t k = g.nNodes; k < g.nNodes * maxState; ++k)
    if (chance(r, 0.1)) nodeEnergy.values[k] = INFINITY;
  Arg tables = doubles({maxState, maxState, nTables}, r, -2, 5);
  for (std::int32_t table = 0; table < nTables; ++table) {
    if (chance(r, 0.5)) continue;
    // A cap of 1 gives a Potts table: 0 on the diagonal and lambda elsewhere. With lambda 2 and
    // cap 3, states at distance 1, 2, 3 and 4 cost 2, 4, 6 and 6.
    const double lambda = real(r, 0, 4), cap = uniform(r, 1, 4);
    for (std::int32_t s1 = 0; s1 < maxState; ++s1)
      for (std::int32_t s2 = 0; s2 < maxState; ++s2)
        tables.values[s1 + maxState * (s2 + maxState * table)] =
            lambda * std::min<double>(std::abs(s1 - s2), cap);
  }
  // Infinities drawn above leave each node a usable state and stay valid, but under this role an
  // infinity that mutate writes clears valid, as it may land on any state.
  tables.role = nodeEnergy.role = Role::energy;
  std::vector<std::int32_t> which(nEdges);
  for (auto& table : which) table = uniform(r, 1, nTables);
  Arg weight = doubles(vec(r, nEdges), r, 0, 3);
  for (double& w : weight.values) w = chance(r, 0.1) ? 0.0 : w;
  weight.role = Role::weight;
  return {nodeEnergy, tables, ints(vec(r, nEdges), which, 1, nTables), weight, edgeEnds(g),
          nStates(g, r), V(g, r), E(g, r), maxIter(r)};
}

// An energy-domain decoder's arguments: the compact model, maxIter and, half
// the time, the optional stop tolerance.
std::vector<Arg> minSumModel(Rng& r) {
  std::vector<Arg> args = compactEnergyModel(r);
  if (chance(r, 0.5)) {
    Arg tolerance = doubles({1, 1}, r, 0, 1e-3);
    // An exact zero is set by hand because a continuous draw would hardly ever produce it.
    if (chance(r, 0.3)) tolerance.values[0] = 0;
    tolerance.role = Role::weight;
    args.push_back(tolerance);
    // The progress switch, off (the fuzzer would print every line).
    if (chance(r, 0.3)) {
      // Arguments are positional, so the switch can only follow a tolerance; that is why it is
      // added inside this branch.
      Arg progress = doubles({1, 1}, r, 0, 0);
      progress.role = Role::weight;
      args.push_back(progress);
    }
  }
  return args;
}

// The arrays of a log-linear model over g: params, features, maps, labels.
struct Conditional {
  // The instance number i counts from 1, so code that indexes Y with it subtracts 1.
  std::int32_t nInstances, nNodeFeatures, nEdgeFeatures, nParams, i;
  Arg params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, Y;
};

// Entries run from -1 up to and including nParams. When nParams is 0 only -1 and 0 can occur, so
// no entry is above zero.
Arg parameterMap(std::vector<mwSize> dims, std::int32_t nParams, Rng& r) {
  std::vector<std::int32_t> map(static_cast<std::size_t>(numel(dims)));
  for (auto& p : map) p = uniform(r, -1, nParams);
  return ints(std::move(dims), std::move(map), -1, nParams);
}

Conditional conditional(const Graph& g, Rng& r) {
  Conditional c;
  // The counts are drawn first because the shapes and ranges of the arrays below depend on them.
  c.nInstances = uniform(r, 1, 3);
  c.nNodeFeatures = uniform(r, 0, 3);
  c.nEdgeFeatures = uniform(r, 0, 3);
  c.nParams = uniform(r, 0, 6);
  c.i = uniform(r, 1, c.nInstances);
  c.params = doubles(vec(r, c.nParams), r, -1, 1);
  c.nodeFeatures = doubles({c.nInstances, c.nNodeFeatures, g.nNodes}, r, -1, 1);
  c.edgeFeatures = doubles({c.nInstances, c.nEdgeFeatures, g.nEdges}, r, -1, 1);
  c.nodeMap = parameterMap({g.nNodes, g.maxState, c.nNodeFeatures}, c.nParams, r);
  c.edgeMap = parameterMap({g.maxState, g.maxState, g.nEdges, c.nEdgeFeatures}, c.nParams, r);
  // Stored by column with one row per instance, so the label of instance i (from 0) at node n is
  // at i + nInstances * n. Each label stays within its own node's nStates, which can be tighter
  // than the maxState range passed along.
  std::vector<std::int32_t> Y(static_cast<std::size_t>(c.nInstances) * g.nNodes);
  for (std::int32_t n = 0; n < g.nNodes; ++n)
    for (std::int32_t i = 0; i < c.nInstances; ++i)
      Y[i + c.nInstances * n] = uniform(r, 1, g.nStates[n]);
  c.Y = ints({c.nInstances, g.nNodes}, Y, 1, g.maxState);
  return c;
}

std::vector<Arg> featurePotsModel(Rng& r) {
  const Graph g = conditionalGraph(r);
  Conditional c = conditional(g, r);
  return {c.params, c.nodeFeatures, c.edgeFeatures, c.nodeMap, c.edgeMap, nStates(g, r),
          edgeEnds(g), scalar(c.i, 1, c.nInstances)};
}

std::vector<Arg> lossGradModel(Rng& r) {
  const Graph g = conditionalGraph(r);
  Conditional c = conditional(g, r);
  // Drawn afresh but with the length of params, since the entries of the two maps reach up to
  // nParams.
  return {doubles(vec(r, c.nParams), r, -1, 1),
          scalar(c.i, 1, c.nInstances),
          doubles({g.nNodes, g.maxState}, r, 0, 1),
          doubles({g.maxState, g.maxState, g.nEdges}, r, 0, 1),
          edgeEnds(g),
          nStates(g, r),
          c.nodeMap,
          c.edgeMap,
          c.nodeFeatures,
          c.edgeFeatures,
          c.Y};
}

// The labelling y of FeatureCounts: instance i's row of the drawn labels.
std::vector<Arg> featureCountsModel(Rng& r) {
  const Graph g = conditionalGraph(r);
  Conditional c = conditional(g, r);
  std::vector<std::int32_t> y;
  // Walks one row of a column-stored array, so the step is nInstances: instance 2 of 3 reads
  // entries 1, 4, 7 and so on.
  for (std::int32_t n = 0; n < g.nNodes; ++n)
    y.push_back(static_cast<std::int32_t>(c.Y.values[static_cast<std::size_t>(c.i - 1) +
                                                     static_cast<std::size_t>(c.nInstances) * n]));
  return {doubles(vec(r, c.nParams), r, -1, 1),
          scalar(c.i, 1, c.nInstances),
          ints({1, static_cast<mwSize>(g.nNodes)}, y, 1, g.maxState),
          edgeEnds(g),
          nStates(g, r),
          c.nodeMap,
          c.edgeMap,
          c.nodeFeatures,
          c.edgeFeatures};
}

std::vector<Arg> pseudoLossModel(Rng& r) {
  const Graph g = conditionalGraph(r);
  Conditional c = conditional(g, r);
  // V and E come before nStates here, whereas pseudoObjectiveModel puts nStates first. Both are
  // int32 vectors, so a mix-up would pass a class check.
  return {doubles({1, 1}, r, 0, 10),
          doubles(vec(r, c.nParams), r, -1, 1),
          scalar(c.i, 1, c.nInstances),
          nodePot(g, r),
          edgePot(g, r),
          edgeEnds(g),
          V(g, r),
          E(g, r),
          nStates(g, r),
          c.nodeMap,
          c.edgeMap,
          c.nodeFeatures,
          c.edgeFeatures,
          c.Y};
}

std::vector<Arg> pseudoObjectiveModel(Rng& r) {
  const Graph g = conditionalGraph(r);
  Conditional c = conditional(g, r);
  // Between 0 and 4 instance numbers, repeats allowed; an empty list is a valid call.
  std::vector<std::int32_t> list(static_cast<std::size_t>(uniform(r, 0, 4)));
  for (auto& i : list) i = uniform(r, 1, c.nInstances);
  return {c.params, c.nodeFeatures, c.edgeFeatures, c.nodeMap, c.edgeMap, nStates(g, r),
          edgeEnds(g), V(g, r), E(g, r), c.Y,
          ints(vec(r, static_cast<std::int32_t>(list.size())), list, 1, c.nInstances)};
}

std::vector<Arg> expandModel(Rng& r) {
  const Graph g = graph(r);
  // The length is independent of the node count: 4 nodes give anything from 1 to 7. It is at least
  // 1 so that swap always has a position to draw.
  const std::int32_t length = uniform(r, 1, g.nNodes + 3);
  std::vector<std::int32_t> y(length), swap(g.nNodes);
  for (auto& k : y) k = uniform(r, 1, g.maxState);
  for (auto& p : swap) p = uniform(r, 1, length);
  // The fourth argument counts from 0 while the labels in y count from 1: with 4 states they run
  // over 0..3 and 1..4.
  return {nodePot(g, r),
          edgePot(g, r),
          edgeEnds(g),
          scalar(uniform(r, 0, g.maxState - 1), 0, g.maxState - 1),
          ints(vec(r, length), y, 1, g.maxState),
          ints(vec(r, g.nNodes), swap, 1, length)};
}

std::vector<Arg> expandShrinkModel(Rng& r) {
  const Graph g = graph(r);
  // The two state arguments are drawn separately, so they may be equal.
  return {ints(vec(r, g.nNodes), labels(g, r, false), 1, g.maxState),
          scalar(uniform(r, 0, g.maxState - 1), 0, g.maxState - 1),
          scalar(uniform(r, 0, g.maxState - 1), 0, g.maxState - 1),
          nodePot(g, r),
          edgePot(g, r),
          edgeEnds(g),
          doubles({g.nNodes, 2}, r, -1, 1),
          doubles({2, 2, g.nEdges}, r, -1, 1)};
}

std::vector<Arg> cutWeightsModel(Rng& r) {
  const Graph g = graph(r);
  return {doubles({g.nNodes, 2}, r, -5, 5), doubles({2, 2, g.nEdges}, r, -5, 5), edgeEnds(g)};
}

// The plug-ins that cut. Their reals are bounded: a cut refuses infinite
// weights, the loops potentials outside (0, Inf) and NaN energies.
Arg bounded(Arg a) {
  // With this role any odd real that mutate writes clears valid, even a plain 0.0; the same arrays
  // in cutWeightsModel keep the data role and stay valid.
  a.role = Role::bounded;
  return a;
}

std::vector<Arg> moveCutModel(Rng& r) {
  const Graph g = graph(r);
  return {bounded(doubles({g.nNodes, 2}, r, -5, 5)), bounded(doubles({2, 2, g.nEdges}, r, -5, 5)),
          edgeEnds(g)};
}

// orvel_maxflow's explicit graph: terminal weights of any sign, capacities
// >= 0, and no self-loop (refused), so each edge's second end is moved off
// its first.
std::vector<Arg> maxflowModel(Rng& r) {
  Graph g = graph(r);
  // Fewer than two nodes leave nowhere to move a second end. Ends and count are reset together
  // because the shape of the edge argument comes from nEdges.
  if (g.nNodes < 2) g.edgeEnds.clear(), g.nEdges = 0;
  for (std::int32_t e = 0; e < g.nEdges; ++e) {
    std::int32_t& second = g.edgeEnds[static_cast<std::size_t>(e + g.nEdges)];
    // With 3 nodes, 2-2 becomes 2-3 and 3-3 becomes 3-1. At least two nodes are present here, so
    // the new end always differs.
    if (second == g.edgeEnds[static_cast<std::size_t>(e)]) second = second % g.nNodes + 1;
  }
  return {bounded(doubles({g.nNodes, 2}, r, -5, 5)), edgeEnds(g),
          bounded(doubles({g.nEdges, 2}, r, 0, 5))};
}

// A table for orvel_energies and orvel_bad_potential: any double is valid
// input, and most entries are potentials.
std::vector<Arg> potentialTableModel(Rng& r) {
  const mwSize rows = static_cast<mwSize>(uniform(r, 0, 5));
  Arg p = doubles({rows, static_cast<mwSize>(uniform(r, 0, 4))}, r, 0.01, 3);
  if (chance(r, 0.3) && !p.values.empty())
    p.values[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(p.values.size()) - 1))] = -1;
  return {p};
}

// A move loop's call: the model in potentials (five arguments) or, as often,
// the compact energy model (seven), whose arrays compactEnergyModel draws.
std::vector<Arg> moveLoopModel(Rng& r) {
  // Drawn before the branch, so both forms of the call share it; zero and -1 sweeps are valid too.
  Arg sweeps = ints({1, 1}, {uniform(r, -1, 6)}, 0, 0, Role::iterations);
  if (chance(r, 0.5)) {
    const Graph g = graph(r);
    Arg y0 = ints(vec(r, g.nNodes), labels(g, r, false), 1, g.maxState);
    return {bounded(nodePot(g, r)), bounded(edgePot(g, r)), edgeEnds(g), y0, sweeps};
  }
  std::vector<Arg> c = compactEnergyModel(r);
  // A start of finite energy: a state of each node that is not forbidden.
  const Arg& nodeEnergy = c[0];
  // Sizes are read back from the shape of the energy table, as the graph itself stays inside
  // compactEnergyModel.
  const auto nNodes = static_cast<std::int32_t>(nodeEnergy.dims[0]);
  const auto maxState = static_cast<std::int32_t>(nodeEnergy.dims[1]);
  std::vector<std::int32_t> y(nNodes);
  for (std::int32_t n = 0; n < nNodes; ++n) {
    // Redraws until the state has finite energy. The loop ends because compactEnergyModel never
    // forbids state 1; entry n + nNodes * (state - 1) is the column-stored place of that state.
    do y[n] = uniform(r, 1, maxState);
    while (nodeEnergy.values[n + static_cast<std::size_t>(nNodes) * (y[n] - 1)] == INFINITY);
  }
  Arg y0 = ints(vec(r, nNodes), y, 1, maxState);
  // Mostly the energy decoders' order; sometimes the earlier one, still read.
  if (chance(r, 0.25)) return {c[0], c[1], c[4], y0, sweeps, c[2], c[3]};
  return {c[0], c[1], c[2], c[3], c[4], y0, sweeps};
}

// --- mutations -------------------------------------------------------------

void resize(Arg& a, std::vector<mwSize> dims) {
  // Shrinking keeps the leading values, and growing pads with 1.0, which lies inside the ranges
  // that start at 1 and is above zero for reals.
  a.dims = std::move(dims);
  a.values.resize(static_cast<std::size_t>(numel(a.dims)), 1.0);
}

void reshape(Arg& a, Rng& r) {
  const mwSize n = static_cast<mwSize>(a.values.size());
  switch (uniform(r, 0, 7)) {
    case 0: resize(a, {0, 0}); break;
    case 1: resize(a, {1, 1}); break;
    case 2: resize(a, {1, n}); break;
    case 3: resize(a, {n, 1}); break;
    // Needs at least two dimensions, which the builders and the resize calls here all provide.
    case 4: std::swap(a.dims[0], a.dims[1]); break;  // same count, other shape
    // The floor at zero matters for short arrays: 2 values less 3 gives an empty array, not a
    // negative size.
    case 5: resize(a, {std::max<mwSize>(n - uniform(r, 1, 3), 0), 1}); break;
    case 6: resize(a, {n + uniform(r, 1, 3), 1}); break;
    default: {
      auto& d = a.dims[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(a.dims.size()) - 1))];
      const mwSize was = d;
      d = std::max<mwSize>(d + (chance(r, 0.5) ? 1 : -1), 0);
      // On a {0, 2^31} array, growing the first dimension to 1 would ask for 2^31 doubles, or 16
      // GiB, so the step is undone.
      if (numel(a.dims) > (mwSize{1} << 20)) d = was;  // a huge dimension stays empty
      resize(a, a.dims);
    }
  }
}

// Dimensions past 2^31 - 1 on an array with no elements: the narrowing check
// sees them without any memory behind them.
void hugeDimension(Arg& a, Rng& r) {
  // Runs from 2^31 - 1, the largest value that still fits 32 bits, to 2^31 + 2, so both sides of
  // the limit are tried.
  const mwSize huge = (mwSize{1} << 31) + uniform(r, -1, 2);
  switch (uniform(r, 0, 3)) {
    case 0: resize(a, {huge, 0}); break;
    case 1: resize(a, {0, huge}); break;
    case 2: resize(a, {0, 2, huge}); break;
    // The low 32 bits of 2^40 are all zero, so plain truncation would turn this dimension into 0.
    default: resize(a, {mwSize{1} << 40, 0}); break;
  }
}

void changeClass(Arg& a, Rng& r) {
  static constexpr mxClassID classes[] = {mxDOUBLE_CLASS, mxINT32_CLASS, mxSINGLE_CLASS,
                                          mxUINT8_CLASS, mxLOGICAL_CLASS, mxINT8_CLASS};
  mxClassID c;
  // Drawing again until the class differs ensures that the array really changes.
  do c = classes[uniform(r, 0, 5)]; while (c == a.cls);
  a.cls = c;
  // Hosts keep sparse storage for double and logical arrays only.
  a.sparse = a.sparse && (c == mxDOUBLE_CLASS || c == mxLOGICAL_CLASS);
}

double oddReal(Rng& r) {
  // Besides the non-finite values and both zeros, 1e308 overflows when doubled and 5e-324 is the
  // smallest positive double, which underflows to zero when halved.
  static constexpr double values[] = {NAN, INFINITY, -INFINITY, -0.0, 0.0, -1.0, 1e308, 5e-324};
  return values[uniform(r, 0, 7)];
}

// Steps one past either end of the range, or returns a common extreme. The checks on int32Min and
// int32Max avoid signed overflow. The result may still fall inside the range, for instance 0 where
// lo is 0.
std::int32_t oddInt(const Arg& a, Rng& r) {
  switch (uniform(r, 0, 6)) {
    case 0: return a.lo == int32Min ? a.lo : a.lo - 1;
    case 1: return a.hi == int32Max ? a.hi : a.hi + 1;
    case 2: return 0;
    case 3: return -1;
    case 4: return int32Min;
    case 5: return int32Max;
    default: return uniform(r, -10, 20);
  }
}

// Chooses evenly among the arguments that satisfy wanted and returns null when none does; mutate
// then changes nothing. The pointer refers into args, so it must not be used after the vector
// grows or shrinks.
template <class Pick>
Arg* pick(std::vector<Arg>& args, Rng& r, Pick wanted) {
  std::vector<Arg*> found;
  for (Arg& a : args)
    if (wanted(a)) found.push_back(&a);
  if (found.empty()) return nullptr;
  return found[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(found.size()) - 1))];
}

}  // namespace

// Makes one random change per call. valid is only ever cleared, so several calls in a row add up.
// Cleared does not mean the plug-in must refuse: an exchange may pick the same argument twice, and
// an integer may land inside its range. Reshaping and odd integers own two cases each and so come
// up twice as often.
void mutate(std::vector<Arg>& args, Rng& r, bool& valid) {
  const auto any = [](const Arg&) { return true; };
  switch (uniform(r, 0, 11)) {
    case 0:  // too few arguments
      if (args.empty()) return;
      // The new size is strictly smaller: 7 arguments leave 0 to 6. Dropping just an optional last
      // one also clears valid.
      args.resize(static_cast<std::size_t>(uniform(r, 0, static_cast<int>(args.size()) - 1)));
      valid = false;
      return;
    case 1: {  // one argument too many
      Arg extra{mxDOUBLE_CLASS, {1, 1}, {1.0}, Role::data};
      args.push_back(extra);
      valid = false;
      return;
    }
    case 2:
      if (Arg* a = pick(args, r, any)) changeClass(*a, r), valid = false;
      return;
    case 3:
      if (Arg* a = pick(args, r, [](const Arg& x) { return x.cls == mxDOUBLE_CLASS; })) {
        (chance(r, 0.5) ? a->complex : a->sparse) = true;
        valid = false;
      }
      return;
    case 4:
    case 5:
      if (Arg* a = pick(args, r, any)) reshape(*a, r), valid = false;
      return;
    case 6:
      if (Arg* a = pick(args, r, any)) hugeDimension(*a, r), valid = false;
      return;
    case 7:
    case 8:
      if (Arg* a = pick(args, r, [](const Arg& x) {
            return (x.role == Role::index || x.role == Role::scalar) && !x.values.empty();
          })) {
        a->values[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(a->values.size()) - 1))] =
            oddInt(*a, r);
        valid = false;
      }
      return;
    case 9:
      if (Arg* a = pick(args, r, [](const Arg& x) {
            return x.role == Role::iterations && !x.values.empty();
          })) {
        // valid is left alone because any iteration count is acceptable input, down to int32Min.
        static constexpr int limits[] = {int32Min, -1, 0, 1, 2, 1000};
        a->values[0] = limits[uniform(r, 0, 5)];
      }
      return;
    case 10:  // two arguments exchanged
      if (args.size() >= 2) {
        std::swap(args[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(args.size()) - 1))],
                  args[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(args.size()) - 1))]);
        valid = false;
      }
      return;
    default:  // non-finite and extreme reals: valid input, IEEE arithmetic
      if (Arg* a = pick(args, r, [](const Arg& x) {
            return (x.role == Role::data || x.role == Role::positive ||
                    x.role == Role::energy || x.role == Role::weight || x.role == Role::bounded) &&
                   !x.values.empty();
          })) {
        const double v = oddReal(r);
        a->values[static_cast<std::size_t>(uniform(r, 0, static_cast<int>(a->values.size()) - 1))] = v;
        // Written as a negated comparison so that NaN fails as well; infinity and 1e308 pass as
        // positive.
        if (a->role == Role::positive && !(v > 0)) valid = false;
        // The negation again catches NaN, along with both infinities and 1e308. Both zeros, -1 and
        // 5e-324 pass for an energy.
        if ((a->role == Role::energy || a->role == Role::weight) && !(std::fabs(v) < 1e300))
          valid = false;
        // Of the values that pass the check above, this rejects only -1: -0.0 does not compare
        // below zero, so it stays valid.
        if (a->role == Role::weight && v < 0) valid = false;
        if (a->role == Role::bounded) valid = false;
      }
      return;
  }
}

// The table is built on the first call and lives until the program ends, so references to it and
// pointers from findPlugin stay good. A row's builder must follow the argument order of its
// plug-in, and the int32 message is empty where no argument has to be int32.
const std::vector<Plugin>& plugins() {
  static const std::vector<Plugin> all = {
      {"buildIncidence", 2, {}, "edgeEnds and nNodes must be int32", buildIncidenceModel},
      {"scoreLabeling", 1, {}, "y, edgeEnds must be int32", scoreLabelingModel},
      {"reduceObserved", 6, {}, "edgeEnds, nStates, V, E, clamped must be int32",
       reduceObservedModel},
      {"MaxMarg_Loopy", 3, {}, "edgeEnds, nStates, V, E, maxIter must be int32", loopyModel},
      {"MaxMarg_TreeWeighted", 3, {}, "edgeEnds, nStates, V, E, maxIter must be int32",
       treeWeightedModel},
      {"Marg_Loopy", 5, {}, "edgeEnds, nStates, V, E, maxIter must be int32", sumProductModel},
      {"Marg_TreeWeighted", 5, {}, "edgeEnds, nStates, V, E, maxIter must be int32",
       treeWeightedSumModel},
      {"Cond_featurePots", 2, {}, "edgeEnds, nStates, nodeMap, edgeMap, i must be int32",
       featurePotsModel},
      {"Cond_LossGrad", 1, {0}, "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32",
       lossGradModel},
      {"Cond_FeatureCounts", 1, {0}, "i, y, edgeEnds, nStates, nodeMap, edgeMap must be int32",
       featureCountsModel},
      {"Cond_PseudoLoss", 2, {0, 1},
       "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32", pseudoLossModel},
      {"Cond_PseudoObjective", 2, {},
       "nodeMap, edgeMap, nStates, edgeEnds, V, E, Y, instances must be int32",
       pseudoObjectiveModel},
      {"Move_Expand", 2, {}, "edgeEnds, s, y, swapPositions must be int32", expandModel},
      {"Move_ExpandShrink", 2, {6, 7}, "y, s1, s2, edgeEnds must be int32", expandShrinkModel},
      {"Move_CutWeights", 1, {0}, "edgeEnds must be int32", cutWeightsModel},
      {"Move_Cut", 4, {}, "edgeEnds must be int32", moveCutModel},
      {"Move_AlphaExpansion", 4, {}, "edgeEnds, y0, maxSweeps (and edgeTable) must be int32",
       moveLoopModel},
      {"Move_ExpandShrinkLoop", 4, {}, "edgeEnds, y0, maxSweeps (and edgeTable) must be int32",
       moveLoopModel},
      {"MinSum_TreeWeighted", 4, {}, "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32",
       minSumModel},
      {"MinSum_Loopy", 3, {}, "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32",
       minSumModel},
      {"maxflow", 2, {}, "edges must be int32", maxflowModel, "orvel_maxflow"},
      {"energies", 1, {0}, "", potentialTableModel, "orvel_energies"},
      {"bad_potential", 1, {}, "", potentialTableModel, "orvel_bad_potential"},
  };
  return all;
}

// MaxMarg_Loopy becomes Orvel_MaxMarg_Loopy, while maxflow uses the orvel_maxflow given in its
// row.
std::string fileName(const Plugin& p) {
  return p.file != nullptr ? p.file : std::string("Orvel_") + p.name;
}

// Matches the table name exactly, not the file name: maxflow is found, orvel_maxflow is not. An
// unknown name returns null, and name itself must not be null because its characters are compared.
const Plugin* findPlugin(const char* name) {
  for (const Plugin& p : plugins())
    if (std::string_view(p.name) == name) return &p;
  return nullptr;
}

}  // namespace orvel::fuzz
