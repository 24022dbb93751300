#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/moves/buildExpandMove.h"
#include "kernels/moves/buildExpandShrinkMove.h"
#include "kernels/moves/foldEdgeEnergies.h"
#include "tests/models/testModels.h"

namespace orvel {
namespace {

using Vec = std::vector<double>;
using IVec = std::vector<std::int32_t>;
constexpr double inf = std::numeric_limits<double>::infinity();

using testing::Model;

// Potentials that name their own position: node n in state s is 10n + s,
// edge e at (u, v) is 100e + 10u + v (all 1-based), so each copied entry
// shows where it came from.
Model namedModel(std::int32_t nNodes, std::int32_t maxState, const IVec& edgeEnds) {
  const auto nEdges = static_cast<std::int32_t>(edgeEnds.size() / 2);
  Model m{nNodes, maxState, nEdges, Vec(nNodes * maxState), Vec(maxState * maxState * nEdges),
          edgeEnds};
  for (int s = 0; s < maxState; ++s)
    for (int n = 0; n < nNodes; ++n) m.nodePot[n + nNodes * s] = 10 * (n + 1) + s + 1;
  for (int e = 0; e < nEdges; ++e)
    for (int v = 0; v < maxState; ++v)
      for (int u = 0; u < maxState; ++u)
        m.edgePot[u + maxState * (v + maxState * e)] = 100 * (e + 1) + 10 * (u + 1) + v + 1;
  return m;
}

struct Move {
  Vec node, edge;
};

Move expand(const Model& m, std::int32_t s, const IVec& y, const IVec& swapPositions) {
  Move r{Vec(2 * m.nNodes, -1), Vec(4 * m.nEdges, -1)};
  buildExpandMove(m.nodePot.data(), m.nNodes, m.maxState, m.edgePot.data(), m.edgeEnds.data(),
                  m.nEdges, s, y.data(), swapPositions.data(), r.node.data(), r.edge.data());
  return r;
}

TEST(BuildExpandMove, CopiesChoicesThroughSwapPositions) {
  // Edges (1,2), (3,2), (2,2); y is longer than nNodes, read via swapPositions.
  const Model m = namedModel(3, 4, {1, 3, 2, 2, 2, 2});
  const IVec y{4, 1, 2, 3, 3};

  struct Case {
    const char* what;
    std::int32_t s;
    IVec swapPositions;
    Vec node, edge;
  };
  const std::vector<Case> cases{
      {"identity positions, s = 0 picks state 1", 0, {1, 2, 3},
       {11, 21, 31, 14, 21, 32},
       {111, 141, 111, 141,  // edge 1: first end node 1 (state 4), second node 2 (state 1)
        211, 221, 211, 221,  // edge 2: node 3 (state 2) to node 2 (state 1)
        311, 311, 311, 311}},  // edge 3: self-loop on node 2, which holds state 1
      {"swapped positions read each other's label, s = maxState-1", 3, {2, 1, 4},
       {14, 24, 34, 11, 24, 33},
       {144, 114, 144, 114,  // node 1 now holds state 1, node 2 state 4
        244, 234, 244, 234,  // node 3 holds state 3
        344, 344, 344, 344}},
  };
  for (const auto& c : cases) {
    const Move r = expand(m, c.s, y, c.swapPositions);
    EXPECT_EQ(r.node, c.node) << c.what;
    EXPECT_EQ(r.edge, c.edge) << c.what;
  }
}

TEST(BuildExpandMove, NoEdgesStillFillsNodes) {
  const Model m = namedModel(2, 2, {});
  const Move r = expand(m, 1, {1, 2}, {1, 2});
  EXPECT_EQ(r.node, (Vec{12, 22, 11, 22}));
  EXPECT_TRUE(r.edge.empty());
}

// One edge between node 1 (first end) and node 2 in a 3-state model; the
// energies of the four move entries are set directly.
struct RuleCase {
  const char* what;
  IVec y;             // current states of the two ends, 1-based
  double E11, E21, E12, E22;
  Vec expectedEnergy;  // the four energies after the adjustment
};

Vec shrinkEdge(const RuleCase& c, std::int32_t s1, std::int32_t s2) {
  const int K = 3;
  Vec edgePot(K * K, 0.5), nodePot(2 * K, 1);
  auto choice2 = [&](int m) { return c.y[m] == s1 + 1 ? s2 : c.y[m] - 1; };
  const int ki = choice2(0), kj = choice2(1);
  // Fill in the order (2,2), (1,2), (2,1), (1,1): where choices coincide
  // (an end in the expansion state with s2 = s1) the later value wins.
  edgePot[ki + K * kj] = std::exp(-c.E22);
  edgePot[s1 + K * kj] = std::exp(-c.E12);
  edgePot[ki + K * s1] = std::exp(-c.E21);
  edgePot[s1 + K * s1] = std::exp(-c.E11);
  const IVec edgeEnds{1, 2};
  Vec node(4), edge(4);
  buildExpandShrinkMove(c.y.data(), s1, s2, nodePot.data(), 2, K, edgePot.data(),
                        edgeEnds.data(), 1, node.data(), edge.data());
  return edge;
}

// A tie (t equal to the entry) is not listed: replacing an entry by an equal
// value cannot be told from keeping it.
TEST(BuildExpandShrinkMove, RuleTable) {
  // Expansion state 1 (s1 = 0), shrink state 2 (s2 = 1); state 3 is neither.
  const double a = 0.25, b = 1.5, c = 0.75, d = 2.0;
  const std::vector<RuleCase> cases{
      {"rule a lowers (1,1)", {1, 2}, d, a, c, a, {(c + a) - a, a, c, a}},
      {"rule a keeps a submodular edge", {1, 2}, a, b, c, d, {a, b, c, d}},
      {"rule b raises (2,1), second end elsewhere", {1, 3}, d, a, a, c, {d, (d + c) - a, a, c}},
      {"rule b, second end in the expansion state", {1, 1}, d, a, a, c, {d, (d + c) - a, a, c}},
      {"rule c raises (1,2): mirror of rule a", {2, 1}, d, a, a, c, {d, a, (d + c) - a, c}},
      {"rule c, first end elsewhere", {3, 1}, b, c, a, d, {b, c, (b + d) - c, d}},
      {"rule d lowers (2,2)", {2, 3}, c, a, a, d, {c, a, a, (a + a) - c}},
      {"rule d, both in the shrink state", {2, 2}, c, a, a, d, {c, a, a, (a + a) - c}},
      {"rule d with E(1,1) infinite gives -inf", {2, 3}, inf, a, c, b, {inf, a, c, -inf}},
      {"rule a: inf - inf is NaN, no change", {1, 2}, d, a, inf, inf, {d, a, inf, inf}},
  };
  for (const auto& rc : cases) {
    const Vec out = shrinkEdge(rc, 0, 1);
    for (int k = 0; k < 4; ++k) {
      const double energy[4] = {rc.E11, rc.E21, rc.E12, rc.E22};
      // Entries no rule changed take the round trip through -ln and exp.
      const double expected = rc.expectedEnergy[k] == energy[k]
                                  ? std::exp(-(-std::log(std::exp(-energy[k]))))
                                  : std::exp(-rc.expectedEnergy[k]);
      EXPECT_EQ(out[k], expected) << rc.what << ", entry " << k;
    }
  }
}

TEST(BuildExpandShrinkMove, NodeChoicesAndSameStates) {
  const Model m = namedModel(3, 3, {});
  const IVec y{2, 1, 3};
  Vec node(6), edge(4, 7);
  // s1 = state 2, s2 = state 3: node 1 holds the expansion state and shrinks.
  buildExpandShrinkMove(y.data(), 1, 2, m.nodePot.data(), 3, 3, m.edgePot.data(), nullptr, 0,
                        node.data(), edge.data());
  EXPECT_EQ(node, (Vec{12, 22, 32, 13, 21, 33}));
  EXPECT_EQ(edge, (Vec{7, 7, 7, 7}));  // no edges: untouched
  // s2 = s1: the node in the expansion state gets two equal columns.
  buildExpandShrinkMove(y.data(), 1, 1, m.nodePot.data(), 3, 3, m.edgePot.data(), nullptr, 0,
                        node.data(), edge.data());
  EXPECT_EQ(node, (Vec{12, 22, 32, 12, 21, 33}));
}

TEST(BuildExpandShrinkMove, EveryEdgeBecomesCuttable) {
  testing::Lcg rng{7};
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::int32_t nNodes = 2 + rng.below(5), K = 2 + rng.below(3), nEdges = 1 + rng.below(8);
    Vec nodePot(nNodes * K), edgePot(K * K * nEdges);
    for (auto& p : nodePot) p = 0.05 + rng.uniform();
    for (auto& p : edgePot) p = 0.05 + rng.uniform();
    IVec edgeEnds(2 * nEdges), y(nNodes);
    for (auto& v : edgeEnds) v = 1 + rng.below(nNodes);
    for (auto& v : y) v = 1 + rng.below(K);
    const std::int32_t s1 = rng.below(K), s2 = rng.below(K);
    Vec node(2 * nNodes), edge(4 * nEdges);
    buildExpandShrinkMove(y.data(), s1, s2, nodePot.data(), nNodes, K, edgePot.data(),
                          edgeEnds.data(), nEdges, node.data(), edge.data());
    for (int e = 0; e < nEdges; ++e) {
      const double* P = edge.data() + 4 * e;
      const double E11 = -std::log(P[0]), E21 = -std::log(P[1]), E12 = -std::log(P[2]),
                   E22 = -std::log(P[3]);
      EXPECT_LE(E11 + E22, E12 + E21 + 1e-12) << "trial " << trial << ", edge " << e;
      // At most one entry differs from the input beyond rounding.
      const int i = edgeEnds[e] - 1, j = edgeEnds[e + nEdges] - 1;
      auto k = [&](int n) { return y[n] == s1 + 1 ? s2 : y[n] - 1; };
      const double* Q = edgePot.data() + K * K * e;
      const double in[4] = {Q[s1 + K * s1], Q[k(i) + K * s1], Q[s1 + K * k(j)],
                            Q[k(i) + K * k(j)]};
      int moved = 0;
      for (int c = 0; c < 4; ++c) moved += std::abs(P[c] - in[c]) > 1e-12 * in[c];
      EXPECT_LE(moved, 1);
      changed += moved;
    }
  }
  EXPECT_GT(changed, 0);  // the random models do exercise the adjustment
}

// Energy of choices a (first end) and b (second end) from the folded form.
double folded(const Vec& node, std::int32_t nNodes, const Vec& edge, const IVec& edgeEnds,
              const IVec& choice) {
  const auto nEdges = static_cast<std::int32_t>(edgeEnds.size() / 2);
  double total = 0;
  for (int n = 0; n < nNodes; ++n) total += node[n + nNodes * (choice[n] - 1)];
  for (int e = 0; e < nEdges; ++e) {
    const double* E = edge.data() + 4 * e;
    total += E[0];
    if (choice[edgeEnds[e] - 1] == 1 && choice[edgeEnds[e + nEdges] - 1] == 2)
      total += ((E[2] + E[1]) - E[0]) - E[3];
  }
  return total;
}

TEST(FoldEdgeEnergies, IdentityReproducesEveryLabelling) {
  // Node 2 is the second end of edge 1 and the first end of edge 2; node 4
  // has no edge; edge 3 is a self-loop, which only sees (1,1) and (2,2).
  const IVec edgeEnds{1, 2, 3, 2, 3, 3};
  const std::int32_t nNodes = 4;
  testing::Lcg rng{11};
  Vec node(2 * nNodes), edge(12);
  for (auto& v : node) v = rng.uniform() * 4 - 2;
  for (auto& v : edge) v = rng.uniform() * 4 - 2;
  Vec f = node;
  foldEdgeEnergies(f.data(), nNodes, edge.data(), edgeEnds.data(), 3);
  for (int n = 0; n < nNodes; ++n) EXPECT_EQ(f[n], node[n]);  // column 1 unchanged
  EXPECT_EQ(f[7], node[7]);                                      // node 4 has no edge
  // Accumulated per edge end, in edge order, each difference formed first.
  EXPECT_EQ(f[5], (node[5] + (edge[3] - edge[1])) + (edge[5] - edge[4]));

  for (int mask = 0; mask < 16; ++mask) {
    IVec choice(nNodes);
    for (int n = 0; n < nNodes; ++n) choice[n] = 1 + ((mask >> n) & 1);
    double direct = 0;
    for (int n = 0; n < nNodes; ++n) direct += node[n + nNodes * (choice[n] - 1)];
    for (int e = 0; e < 3; ++e)
      direct += edge[4 * e + (choice[edgeEnds[e] - 1] - 1) + 2 * (choice[edgeEnds[e + 3] - 1] - 1)];
    EXPECT_NEAR(folded(f, nNodes, edge, edgeEnds, choice), direct, 1e-12) << "mask " << mask;
  }
}

TEST(FoldEdgeEnergies, AccumulatesAcrossCallsAndKeepsNaN) {
  const IVec edgeEnds{1, 2};
  Vec node{0, 0, 1, 1};
  const Vec edge{0.5, 2, 7, 3.25};
  foldEdgeEnergies(node.data(), 2, edge.data(), edgeEnds.data(), 1);
  foldEdgeEnergies(node.data(), 2, edge.data(), edgeEnds.data(), 1);
  EXPECT_EQ(node, (Vec{0, 0, 1 + 1.5 + 1.5, 1 + 1.25 + 1.25}));

  Vec blocked{0, 0, 1, 1};
  const Vec infinite{inf, inf, 0, 0};
  foldEdgeEnergies(blocked.data(), 2, infinite.data(), edgeEnds.data(), 1);
  EXPECT_TRUE(std::isnan(blocked[2]));
  EXPECT_EQ(blocked[3], -inf);

  Vec untouched{1, 2, 3, 4};
  foldEdgeEnergies(untouched.data(), 2, edge.data(), edgeEnds.data(), 0);
  EXPECT_EQ(untouched, (Vec{1, 2, 3, 4}));
}

}  // namespace
}  // namespace orvel
