#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "kernels/mincut/minCutGraph.h"
#include "kernels/moves/alphaExpansion.h"
#include "kernels/moves/expandShrinkLoop.h"
#include "kernels/moves/foldEdgeEnergies.h"
#include "tests/models/compactModels.h"

namespace orvel {
namespace {

using Vec = std::vector<double>;
using IVec = std::vector<std::int32_t>;
constexpr double inf = std::numeric_limits<double>::infinity();

void throwError(const char* what) { throw std::runtime_error(what); }

// Energy of choices c (1 or 2 per node) of a two-label move: node weights
// plus each edge's four energies (before the fold).
// The edges of a side x side grid, node (r, c) numbered r + side*c + 1, each
// node's edge down and then its edge right, in node order; then a self-loop
// at each node of `loops`. edgeEnds layout: every first end, then every second.
IVec gridEnds(int side, std::initializer_list<int> loops = {}) {
  IVec first, second;
  for (int c = 0; c < side; ++c)
    for (int r = 0; r < side; ++r) {
      const int id = r + side * c + 1;
      if (r + 1 < side) first.push_back(id), second.push_back(id + 1);
      if (c + 1 < side) first.push_back(id), second.push_back(id + side);
    }
  for (const int n : loops) first.push_back(n), second.push_back(n);
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

double moveEnergy(const Vec& node, const Vec& edge, const IVec& ends, const std::vector<int>& c) {
  const std::size_t n = c.size(), nE = ends.size() / 2;
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += node[i + n * (c[i] - 1)];
  for (std::size_t e = 0; e < nE; ++e) {
    const int a = c[ends[e] - 1], b = c[ends[e + nE] - 1];
    total += edge[4 * e + (a - 1) + 2 * (b - 1)];
  }
  return total;
}

struct RandomMove {
  Vec node, edge;
  IVec ends;
};

// A random two-label move; cuttable makes every edge's w >= 0.
RandomMove randomMove(std::mt19937& rng, int n, int nE, bool cuttable) {
  std::uniform_real_distribution<double> u(-2, 2);
  std::uniform_int_distribution<int> pick(1, n);
  RandomMove m{Vec(2 * n), Vec(4 * nE), IVec(2 * nE)};
  for (double& x : m.node) x = u(rng);
  for (double& x : m.edge) x = u(rng);
  for (auto& k : m.ends) k = pick(rng);
  if (cuttable)
    for (int e = 0; e < nE; ++e) {
      double* E = m.edge.data() + 4 * e;
      E[2] = std::max(E[2], E[0] + E[3] - E[1]) + 0.5;
    }
  return m;
}

TEST(MoveCut, FindsTheLeastMoveEnergyAndItsChange) {
  std::mt19937 rng(7);
  MinCutGraph reused(10, 20, throwError);  // one graph for every trial: reset, never freed
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + trial % 9, nE = trial % 14;
    const bool cuttable = trial % 3 != 0;
    RandomMove m = randomMove(rng, n, nE, cuttable);
    Vec folded = m.node;
    foldEdgeEnergies(folded.data(), n, m.edge.data(), m.ends.data(), nE);
    std::vector<std::uint8_t> choice(n), fresh(n);
    MoveCutResult r, rFresh;
    ASSERT_TRUE(reused.solve(folded.data(), m.edge.data(), m.ends.data(), n, nE, choice.data(), &r));
    MinCutGraph once(n, nE, throwError);
    ASSERT_TRUE(once.solve(folded.data(), m.edge.data(), m.ends.data(), n, nE, fresh.data(), &rFresh));
    // A reused graph cuts exactly as a fresh one.
    EXPECT_EQ(choice, fresh);
    // Field by field: the struct's padding holds whatever the stack held.
    EXPECT_EQ(std::memcmp(&r.flow, &rFresh.flow, sizeof r.flow), 0);
    EXPECT_EQ(std::memcmp(&r.delta, &rFresh.delta, sizeof r.delta), 0);
    EXPECT_EQ(r.nDropped, rFresh.nDropped);
    EXPECT_EQ(r.anyChoice1, rFresh.anyChoice1);
    // A kept structure cuts as a fresh graph, on two sets of weights over
    // the same edges (pinned nodes among the second).
    MinCutGraph kept(m.ends.data(), n, nE, throwError);
    for (int round = 0; round < 2; ++round) {
      Vec w = folded;
      if (round == 1)
        for (int i = 0; i < n; ++i) w[i] = i % 4 == 1 ? inf : w[i] - 0.7 * (i % 3);
      std::vector<std::uint8_t> viaKept(n), viaFresh(n);
      MoveCutResult rKept, rNew;
      MinCutGraph again(n, nE, throwError);
      ASSERT_TRUE(kept.solve(w.data(), m.edge.data(), m.ends.data(), n, nE, viaKept.data(), &rKept));
      ASSERT_TRUE(again.solve(w.data(), m.edge.data(), m.ends.data(), n, nE, viaFresh.data(), &rNew));
      EXPECT_EQ(viaKept, viaFresh) << "trial " << trial << " round " << round;
      EXPECT_EQ(rKept.delta, rNew.delta);
      EXPECT_EQ(rKept.nDropped, rNew.nDropped);
      // NaN where the structure was kept; edges repeated make it rebuild.
      if (!std::isnan(rKept.flow)) EXPECT_EQ(rKept.flow, rNew.flow);
    }

    std::vector<int> c(choice.begin(), choice.end()), keep(n, 2);
    double best = inf;
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<int> x(n);
      for (int i = 0; i < n; ++i) x[i] = (mask >> i & 1) ? 1 : 2;
      best = std::min(best, moveEnergy(m.node, m.edge, m.ends, x));
    }
    const double got = moveEnergy(m.node, m.edge, m.ends, c);
    if (r.nDropped == 0) EXPECT_NEAR(got, best, 1e-9) << "trial " << trial;
    // The change is the move's own, left-out edges counted.
    EXPECT_NEAR(r.delta, got - moveEnergy(m.node, m.edge, m.ends, keep), 1e-9) << "trial " << trial;
    EXPECT_EQ(r.anyChoice1, std::find(c.begin(), c.end(), 1) != c.end());
  }
}

TEST(MoveCut, ForbiddenChoiceOneKeepsTheNodeAndItsPairTermsElsewhere) {
  // Two nodes joined by an edge whose pair term w = 3 is paid on (1,2); node
  // 2 cannot take choice 1. Node 1 gains 2 on choice 1, so without the edge
  // it would move, but with node 2 held at 2 it pays w = 3 for it.
  const IVec ends{1, 2};
  const Vec edge{0, 0, 3, 0};
  Vec weights{0, inf, 2, 0};  // column 1, then column 2
  std::vector<std::uint8_t> choice(2);
  MoveCutResult r;
  MinCutGraph cut(2, 1, throwError);
  ASSERT_TRUE(cut.solve(weights.data(), edge.data(), ends.data(), 2, 1, choice.data(), &r));
  EXPECT_EQ(choice[0], 2);
  EXPECT_EQ(choice[1], 2);
  EXPECT_EQ(r.nDropped, 0);
  weights[2] = 4;  // now moving node 1 pays off: gain 4 > w = 3
  ASSERT_TRUE(cut.solve(weights.data(), edge.data(), ends.data(), 2, 1, choice.data(), &r));
  EXPECT_EQ(choice[0], 1);
  EXPECT_EQ(choice[1], 2);
  EXPECT_DOUBLE_EQ(r.delta, -4 + 3);
}

TEST(MoveCut, RefusesWeightsACutCannotCarry) {
  const IVec ends{1, 2};
  struct Case {
    Vec weights, edge;
    MoveCutFault::Kind kind;
    std::int64_t position;
  } cases[] = {
      {{0, 0, inf, 0}, {0, 0, 1, 0}, MoveCutFault::weight, 2},    // +Inf in column 2
      {{-inf, 0, 0, 0}, {0, 0, 1, 0}, MoveCutFault::weight, 0},   // -Inf in column 1
      {{NAN, 0, 0, 0}, {0, 0, 1, 0}, MoveCutFault::weight, 0},
      {{0, 0, 0, 0}, {0, NAN, 1, 0}, MoveCutFault::pairTerm, 0},
      {{0, 0, 0, 0}, {inf, 0, 1, 0}, MoveCutFault::pairTerm, 0},
      {{0, -1e308, 0, 1e308}, {0, 0, 1, 0}, MoveCutFault::gain, 1},  // 1e308 - -1e308
      {{inf, 0, 0, 0}, {0, 0, 1, 0}, MoveCutFault::none, -1},     // a forbidden choice 1
  };
  MinCutGraph cut(2, 1, throwError);
  for (const Case& c : cases) {
    const MoveCutFault f = checkMoveCut(c.weights.data(), c.edge.data(), 2, 1);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.position, c.position);
    std::vector<std::uint8_t> choice(2, 9);
    MoveCutResult r;
    EXPECT_EQ(cut.solve(c.weights.data(), c.edge.data(), ends.data(), 2, 1, choice.data(), &r),
              c.kind == MoveCutFault::none);
    if (c.kind != MoveCutFault::none) EXPECT_EQ(choice[0], 9);  // nothing written
  }
}

// A graph that keeps its flow gives a minimum cut of each new set of
// capacities: the same move energy as a fresh graph, over a run of moves in
// which capacities rise and fall (below the flow too), edges are left out
// and node gains change sign.
TEST(MoveCut, KeptFlowCutsAsAFreshGraphDoes) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-2, 2);
  const int side = 4, n = side * side;
  const IVec ends = gridEnds(side);
  const int nE = static_cast<int>(ends.size() / 2);
  MinCutGraph kept(ends.data(), n, nE, throwError);
  ASSERT_TRUE(kept.keepFlow());
  Vec node(2 * n), edge(4 * nE);
  for (double& x : node) x = u(rng);
  for (double& x : edge) x = u(rng);
  for (int round = 0; round < 60; ++round) {
    // Change a few weights and edges, or (every tenth round) all of them.
    const int changes = round % 10 == 0 ? n + nE : 3;
    for (int k = 0; k < changes; ++k) {
      node[rng() % node.size()] = u(rng);
      double* E = edge.data() + 4 * (rng() % nE);
      E[rng() % 4] = u(rng);
    }
    Vec folded = node;
    foldEdgeEnergies(folded.data(), n, edge.data(), ends.data(), nE);
    MinCutGraph fresh(n, nE, throwError);
    std::vector<std::uint8_t> a(n), b(n);
    MoveCutResult ra, rb;
    ASSERT_TRUE(fresh.solve(folded.data(), edge.data(), ends.data(), n, nE, a.data(), &ra));
    ASSERT_TRUE(kept.solve(folded.data(), edge.data(), ends.data(), n, nE, b.data(), &rb));
    EXPECT_NEAR(rb.delta, ra.delta, 1e-9) << "round " << round;
    EXPECT_EQ(rb.nDropped, ra.nDropped);
  }
}

// Solving again over only what changed leaves the graph a full solve would:
// two kept graphs see the same moves, one solved in full every time, the
// other resolved over the changed nodes and edges (some of them around
// nodes held on choice 2, and a self-loop), and cut alike round after round.
TEST(MoveCut, ResolvingTheChangedPartCutsAsAFullSolve) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> u(-2, 2);
  const int side = 5, n = side * side;
  const IVec ends = gridEnds(side, {7});  // and a self-loop
  const int nE = static_cast<int>(ends.size() / 2);
  MinCutGraph full(ends.data(), n, nE, throwError), part(ends.data(), n, nE, throwError);
  ASSERT_TRUE(full.keepFlow() && part.keepFlow());
  EXPECT_FALSE(part.resolvable());  // nothing solved yet
  Vec node(2 * n), edge(4 * nE);
  for (double& x : node) x = u(rng);
  for (double& x : edge) x = u(rng);
  for (int k = 0; k < n; k += 4) node[k] = inf;  // held on choice 2 throughout
  const auto folded = [&] {
    Vec w = node;
    foldEdgeEnergies(w.data(), n, edge.data(), ends.data(), nE);
    return w;
  };
  std::vector<std::uint8_t> a(n), b(n);
  MoveCutResult r;
  Vec w = folded();
  ASSERT_TRUE(full.solve(w.data(), edge.data(), ends.data(), n, nE, a.data(), &r));
  ASSERT_TRUE(part.solve(w.data(), edge.data(), ends.data(), n, nE, b.data(), &r));
  ASSERT_TRUE(part.resolvable());
  for (int round = 0; round < 80; ++round) {
    // Column 2 of a few nodes and the energies of their edges change; the
    // listed nodes are those and every end of a listed edge.
    std::vector<int> nodeMark(n, 0), edgeMark(nE, 0);
    for (int k = 0; k < 1 + round % 4; ++k) {
      const int changed = static_cast<int>(rng() % n);
      nodeMark[changed] = 1;
      node[changed + n] = u(rng);
      for (int e = 0; e < nE; ++e)
        if (ends[e] - 1 == changed || ends[e + nE] - 1 == changed) {
          edgeMark[e] = 1;
          for (int q = 0; q < 4; ++q) edge[4 * e + q] = u(rng);
        }
    }
    IVec nodes, edges;
    for (int e = 0; e < nE; ++e)
      if (edgeMark[e]) {
        edges.push_back(e);
        nodeMark[ends[e] - 1] = nodeMark[ends[e + nE] - 1] = 1;
      }
    for (int k = 0; k < n; ++k)
      if (nodeMark[k]) nodes.push_back(k);
    w = folded();
    ASSERT_TRUE(full.solve(w.data(), edge.data(), ends.data(), n, nE, a.data(), &r));
    ASSERT_TRUE(part.resolve(w.data(), edge.data(), ends.data(), n, nE, nodes.data(),
                             static_cast<std::int64_t>(nodes.size()), edges.data(),
                             static_cast<std::int64_t>(edges.size()), b.data()));
    ASSERT_EQ(a, b) << "round " << round;
  }
  // A listed pair term a cut cannot carry is refused, as solve refuses it.
  edge[0] = inf;
  w = folded();
  const IVec one{0}, ends0{ends[0] - 1, ends[nE] - 1};
  EXPECT_FALSE(part.resolve(w.data(), edge.data(), ends.data(), n, nE, ends0.data(), 2,
                            one.data(), 1, b.data()));
}

// A small grid Potts model in both forms: potentials, and the compact model
// whose tables are -log of the potentials (so both give the same energies),
// one table per edge.
struct Models : testing::CompactModelData {
  Vec nodePot, edgePot;
  PotentialModel potentials() const {
    return {nodePot.data(), edgePot.data(), edgeEnds.data(), nNodes, maxState, nEdges()};
  }
  CompactModel compact() const { return view(); }
};

Models gridModels(int side, int nStates, std::mt19937& rng) {
  Models m;
  m.nNodes = side * side;
  m.maxState = nStates;
  const int nEdges = 2 * side * (side - 1);
  m.nTables = nEdges;
  m.edgeEnds = gridEnds(side);
  std::uniform_real_distribution<double> u(0.05, 1);
  m.nodePot.resize(m.nNodes * nStates);
  for (double& p : m.nodePot) p = u(rng);
  for (int e = 0; e < nEdges; ++e) {
    const double lambda = u(rng);
    for (int s2 = 0; s2 < nStates; ++s2)
      for (int s1 = 0; s1 < nStates; ++s1) m.edgePot.push_back(s1 == s2 ? 1 : std::exp(-lambda));
  }
  for (double p : m.nodePot) m.nodeEnergy.push_back(-std::log(p));
  for (double p : m.edgePot) m.edgeTables.push_back(-std::log(p));
  for (int e = 0; e < nEdges; ++e) m.edgeTable.push_back(e + 1), m.edgeWeight.push_back(1);
  return m;
}

struct LoopRun {
  RunReport result;
  IVec y;
  Vec moves, sweeps;  // the trace
};

// The run ended with neither a cancel, a fault nor a lack of memory.
bool endedNormally(const RunReport& r) { return !r.cancelled && !r.notFinite && !r.outOfMemory; }

template <class Model, class Loop>
LoopRun runLoop(const Model& model, const Models& m, IVec y, Loop loop, const Cancel& cancel = {},
                const MoveCuts& cuts = minCutGraphs(throwError)) {
  const std::size_t n = m.nNodes, maxState = m.maxState, nEdges = m.nEdges();
  Vec nodeEnergy(n * maxState), moveNode(2 * n), moveEdge(4 * nEdges),
      tableEnergy(sharedTableCapacity(m.maxState));
  IVec labels(n), edgeTable(nEdges);
  std::vector<std::uint8_t> choice(n), exhausted(maxState * maxState);
  const MoveLoopScratch scratch{nodeEnergy.data(), edgeTable.data(), tableEnergy.data(),
                                moveNode.data(),   moveEdge.data(),  labels.data(),
                                choice.data(),     exhausted.data()};
  LoopRun r;
  MoveTrace trace;
  r.result = loop(model, y.data(), 100, cancel, cuts, scratch, &trace);
  r.y = y;
  r.moves.assign(trace.moves.data(), trace.moves.data() + trace.moves.size());
  r.sweeps.assign(trace.sweeps.data(), trace.sweeps.data() + trace.sweeps.size());
  return r;
}

TEST(MoveLoops, CompactModelDecodesAsItsPotentials) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 6; ++trial) {
    const Models m = gridModels(5, 2 + trial % 3, rng);
    IVec y0(m.nNodes);
    for (auto& s : y0) s = 1 + static_cast<int>(rng() % m.maxState);
    for (bool shrink : {false, true}) {
      const auto loop = [shrink](const auto& model, auto... rest) {
        return shrink ? expandShrinkLoop(model, rest...) : alphaExpansion(model, rest...);
      };
      const LoopRun a = runLoop(m.potentials(), m, y0, loop), b = runLoop(m.compact(), m, y0, loop);
      ASSERT_TRUE(endedNormally(a.result));
      ASSERT_TRUE(endedNormally(b.result));
      // Alpha-expansion: same energies, so the same moves bit for bit.
      // Expansion-shrink: the potential form's adjusted edges pass through
      // exp and -log, the compact form's do not, so only the labelling's
      // quality is compared.
      if (!shrink) {
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.result.energy, b.result.energy);
        EXPECT_EQ(a.moves, b.moves);
        EXPECT_EQ(a.sweeps, b.sweeps);
      }
      for (const LoopRun* r : {&a, &b}) {
        EXPECT_LE(r->result.energy, r->sweeps.front());
        for (std::size_t k = 1; k < r->moves.size(); ++k)
          EXPECT_LE(r->moves[k], r->moves[k - 1]);
        EXPECT_NEAR(r->moves.back(), r->result.energy, 1e-9);
      }
    }
  }
}

TEST(MoveLoops, ForbiddenStatesAreNeverTaken) {
  std::mt19937 rng(5);
  Models m = gridModels(4, 3, rng);
  // State 3 forbidden at every even node, state 1 at every third.
  for (int n = 0; n < m.nNodes; ++n) {
    if (n % 2 == 0) m.nodeEnergy[n + m.nNodes * 2] = inf;
    if (n % 3 == 0) m.nodeEnergy[n] = inf;
  }
  IVec y0(m.nNodes, 2);
  for (bool shrink : {false, true}) {
    const auto loop = [shrink](const auto& model, auto... rest) {
      return shrink ? expandShrinkLoop(model, rest...) : alphaExpansion(model, rest...);
    };
    const LoopRun r = runLoop(m.compact(), m, y0, loop);
    ASSERT_TRUE(endedNormally(r.result));
    EXPECT_TRUE(std::isfinite(r.result.energy));
    EXPECT_LT(r.result.energy, r.sweeps.front());  // it moved
    for (int n = 0; n < m.nNodes; ++n)
      EXPECT_NE(m.nodeEnergy[n + m.nNodes * (r.y[n] - 1)], inf) << "node " << n;
  }
}

TEST(MoveLoops, StopWhenTheCallerCancels) {
  std::mt19937 rng(3);
  const Models m = gridModels(4, 3, rng);
  int polls = 0;
  const Cancel afterTwo{[](void* c) { return ++*static_cast<int*>(c) > 2; }, &polls};
  const IVec y0(m.nNodes, 1);
  const LoopRun r = runLoop(m.potentials(), m, y0,
                    [](const auto& model, auto... rest) { return alphaExpansion(model, rest...); },
                    afterTwo);
  EXPECT_TRUE(r.result.cancelled);
  EXPECT_EQ(r.moves.size(), 2u);  // two moves made, the third refused
}

TEST(MoveLoops, OverflowingEnergiesEndTheLoop) {
  std::mt19937 rng(3);
  Models m = gridModels(3, 2, rng);
  for (double& t : m.edgeTables) t = t > 0 ? 1e308 : 0;  // finite, but E(1,2) + E(2,1) is not
  const LoopRun r = runLoop(m.compact(), m, IVec(m.nNodes, 1),
                    [](const auto& model, auto... rest) { return alphaExpansion(model, rest...); });
  EXPECT_TRUE(r.result.notFinite);
}

}  // namespace
// A kept graph that solves every move in full: the loops' graph without
// their partial rewrites.
class FullSolves final : public MoveCut {
 public:
  FullSolves(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
             ErrorFunction onError)
      : graph_(edgeEnds, nNodes, nEdges, onError) {}
  bool solve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
             std::int32_t nNodes, std::int32_t nEdges, std::uint8_t* choice,
             MoveCutResult* result) override {
    return graph_.solve(weights, edgeEnergy, edgeEnds, nNodes, nEdges, choice, result);
  }
  bool keepFlow() override { return graph_.keepFlow(); }
  bool resolve(const double*, const double*, const std::int32_t*, std::int32_t, std::int32_t,
               const std::int32_t*, std::int64_t, const std::int32_t*, std::int64_t,
               std::uint8_t*) override {
    ADD_FAILURE() << "resolve called where resolvable() is false";
    return false;
  }
  bool resolvable() const noexcept override { return false; }

 private:
  MinCutGraph graph_;
};
std::unique_ptr<MoveCut> makeFullSolves(const std::int32_t* edgeEnds, std::int32_t nNodes,
                                        std::int32_t nEdges, MoveCut::ErrorFunction onError) {
  return std::make_unique<FullSolves>(edgeEnds, nNodes, nEdges, onError);
}
const MoveCuts fullSolves{makeFullSolves, MinCutGraph::keptFlowBytes, throwError};

// The loops with the flow kept (per state for the expansion, the one graph
// for expansion-shrink) reach the labellings of the loops that cut afresh
// (no ties here).
TEST(MoveLoops, KeptFlowDecodesAsAFreshGraph) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 6; ++trial) {
    const Models m = gridModels(6, 3 + trial % 3, rng);
    IVec y0(m.nNodes);
    for (auto& s : y0) s = 1 + static_cast<int>(rng() % m.maxState);
    const LoopRun a = runLoop(m.compact(), m, y0, [](const auto& model, auto... rest) {
      return alphaExpansion(model, rest...);
    });
    const LoopRun b = runLoop(m.compact(), m, y0, [](const auto& model, auto... rest) {
      return alphaExpansion(model, rest..., MoveLoopOptions{false, true});
    });
    ASSERT_TRUE(endedNormally(b.result));
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.result.energy, b.result.energy);
    // Expansion-shrink keeps its one graph's flow by default.
    const LoopRun c = runLoop(m.compact(), m, y0, [](const auto& model, auto... rest) {
      return expandShrinkLoop(model, rest..., MoveLoopOptions{false, false, false});
    });
    const LoopRun d = runLoop(m.compact(), m, y0, [](const auto& model, auto... rest) {
      return expandShrinkLoop(model, rest...);
    });
    ASSERT_TRUE(endedNormally(d.result));
    EXPECT_EQ(c.y, d.y);
    EXPECT_EQ(c.moves, d.moves);
    // Expansion-shrink rewrites only the changed part of each move after a
    // state's first: the same bits as its graph solved in full each move
    // (flow kept either way), in potentials and in the compact model with
    // states forbidden at every third node (so some nodes are held on
    // choice 2 and some cannot shrink).
    Models forbidden = m;
    for (int n = 0; n < m.nNodes; n += 3)
      forbidden.nodeEnergy[n + m.nNodes * (y0[n] % m.maxState)] = inf;
    for (const Models* model : {&m, static_cast<const Models*>(&forbidden)}) {
      for (bool potentials : {false, true}) {
        if (potentials && model == &forbidden) continue;
        const auto run = [&](const MoveCuts& cuts) {
          const auto loop = [](const auto& form, auto... rest) { return expandShrinkLoop(form, rest...); };
          return potentials ? runLoop(model->potentials(), *model, y0, loop, {}, cuts)
                            : runLoop(model->compact(), *model, y0, loop, {}, cuts);
        };
        const LoopRun fresh = run(fullSolves), kept = run(minCutGraphs(throwError));
        ASSERT_TRUE(endedNormally(kept.result));
        EXPECT_EQ(fresh.y, kept.y);
        EXPECT_EQ(fresh.moves, kept.moves);
        EXPECT_EQ(fresh.sweeps, kept.sweeps);
      }
    }
  }
}

}  // namespace orvel
