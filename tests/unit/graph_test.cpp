/*
 * Checks two graph kernels, the log potential of a labelling and the reduction of a model by its
 * observed nodes, against small plain computations. score and reduce allocate the output, call the
 * kernel and hand back what it wrote; product is the reference value, and nextLabelling walks it
 * through the labellings of a small model. Random models test the general rule, while hand-written
 * ones pin orientation, rounding order and empty results. Stored node, edge and state numbers
 * start at 1, with 0 meaning free or removed, but the tables are column-major and indexed from 0,
 * hence the many "- 1" terms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/arrays.h"
#include "kernels/graph/buildIncidence.h"
#include "kernels/graph/labelingLogPotential.h"
#include "kernels/graph/reduceObserved.h"
#include "tests/models/testModels.h"

namespace orvel {
namespace {

using testing::Ints;
using testing::Model;
using testing::Reals;

using Rng = testing::Lcg;

// Random model with self-loops and parallel edges; every entry beyond a node's
// nStates is NaN, so a kernel that reads one shows it.
Model randomModel(Rng& rng) {
  Model m;
  // The sizes stay tiny because the tests enumerate labellings: at most 6 nodes of 3 states give
  // 3^6 = 729 per model. Zero edges is a possible draw.
  m.nNodes = 1 + rng.below(6);
  m.maxState = 1 + rng.below(3);
  m.nEdges = rng.below(8);
  m.nStates.resize(static_cast<std::size_t>(m.nNodes));
  for (auto& s : m.nStates) s = 1 + rng.below(m.maxState);
  m.edgeEnds.resize(2 * static_cast<std::size_t>(m.nEdges));
  // Both ends are drawn independently from all nodes, which is where self-loops and parallel edges
  // come from. The first nEdges entries are the first ends, the next nEdges the second ends.
  for (auto& v : m.edgeEnds) v = 1 + rng.below(m.nNodes);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.nodePot.assign(static_cast<std::size_t>(m.nNodes * m.maxState), nan);
  for (std::int32_t n = 0; n < m.nNodes; ++n)
    for (std::int32_t s = 0; s < m.nStates[n]; ++s)
      m.nodePot[at(n, s, m.nNodes)] = rng.uniform(0.1, 3);
  m.edgePot.assign(static_cast<std::size_t>(m.maxState * m.maxState * m.nEdges), nan);
  for (std::int32_t e = 0; e < m.nEdges; ++e) {
    const std::int32_t a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
    // The first end's state is the row and the second end's the column, so each slice is filled
    // only up to the state counts of its own two ends.
    for (std::int32_t s1 = 0; s1 < m.nStates[a]; ++s1)
      for (std::int32_t s2 = 0; s2 < m.nStates[b]; ++s2)
        m.edgePot[at(s1, s2, e, m.maxState, m.maxState)] = rng.uniform(0.1, 3);
  }
  return m;
}

// The unnormalised probability of a labelling as one plain product.
double product(const Model& m, const Ints& y) {
  // Starting from 1 gives a model without nodes the product 1, whose log is the 0 that the "no
  // nodes" case expects.
  double p = 1;
  for (std::int32_t n = 0; n < m.nNodes; ++n) p *= m.nodePot[at(n, y[n] - 1, m.nNodes)];
  for (std::int32_t e = 0; e < m.nEdges; ++e) {
    const std::int32_t a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
    p *= m.edgePot[at(y[a] - 1, y[b] - 1, e, m.maxState, m.maxState)];
  }
  return p;
}

// Runs the kernel on one labelling. nStates is not among the arguments, so y must already hold
// states valid for each node.
double score(const Model& m, const Ints& y) {
  double logPot = 12345;  // the kernel must start its sum from 0
  labelingLogPotential(y.data(), m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                       m.nNodes, m.maxState, m.nEdges, &logPot);
  return logPot;
}

// Steps y through every labelling with y(n) in 1..limit(n); false after the last.
bool nextLabelling(Ints& y, const Ints& limit) {
  // Counts like an odometer with y[0] fastest. With limits (2, 3) it goes (1,1), (2,1), (1,2),
  // (2,2), (1,3), (2,3); a position at its limit falls back to 1 and carries into the next. Start
  // from all ones to visit every labelling.
  for (std::size_t n = 0; n < y.size(); ++n) {
    if (y[n] < limit[n]) {
      ++y[n];
      return true;
    }
    y[n] = 1;
  }
  // Here y is all ones again. An empty y comes straight here, so a do-while caller still handles
  // the single empty labelling once.
  return false;
}

TEST(LabelingLogPotential, MatchesLogOfProductOnEveryLabelling) {
  Rng rng{7};
  for (int trial = 0; trial < 100; ++trial) {
    const Model m = randomModel(rng);
    Ints y(static_cast<std::size_t>(m.nNodes), 1);
    do {
      const double expected = std::log(product(m, y));
      // The log of a product and a sum of logs round differently, so they are compared with a
      // tolerance. The 1 in it keeps the tolerance from vanishing when the expected log is near 0.
      EXPECT_NEAR(score(m, y), expected, 1e-12 * (1 + std::fabs(expected))) << "trial " << trial;
    } while (nextLabelling(y, m.nStates));
  }
}

TEST(LabelingLogPotential, Cases) {
  const double inf = std::numeric_limits<double>::infinity();
  // Two nodes, two states, nodePot rows (2 1) and (1 4); one edge.
  const Reals nodePot{2, 1, 1, 4};
  // Column-major: entry (s1, s2) sits at (s1 - 1) + 2 * (s2 - 1), so (1,2) is index 2.
  const Reals slice{5, 7, 3, 11};  // edgePot(1,2) = 3, edgePot(2,1) = 7
  struct Case {
    const char* what;
    Model m;
    Ints y;
    double expected;
  };
  const std::vector<Case> cases{
      {"node and edge terms", {2, 2, 1, nodePot, slice, {1, 2}, {2, 2}}, {1, 2},
       std::log(2.0) + std::log(4.0) + std::log(3.0)},
      // Same labelling, ends swapped, slice not transposed: edgePot(2,1).
      {"orientation", {2, 2, 1, nodePot, slice, {2, 1}, {2, 2}}, {1, 2},
       std::log(2.0) + std::log(4.0) + std::log(7.0)},
      {"self-loop reads the diagonal", {2, 2, 1, nodePot, slice, {2, 2}, {2, 2}}, {1, 2},
       std::log(2.0) + std::log(4.0) + std::log(11.0)},
      {"no edges", {2, 2, 0, nodePot, {}, {}, {2, 2}}, {1, 2}, std::log(2.0) + std::log(4.0)},
      {"no nodes", {0, 2, 0, {}, {}, {}, {}}, {}, 0},
      {"zero potential", {2, 2, 1, nodePot, {5, 0, 3, 11}, {2, 1}, {2, 2}}, {1, 2}, -inf},
  };
  // Exact comparison works because each expected value adds the same logs from left to right,
  // nodes before edges. It also holds for -inf, which equals itself.
  for (const auto& c : cases) EXPECT_EQ(score(c.m, c.y), c.expected) << c.what;

  // Labelling (1,2) with the ends swapped reads entry (2,1) = -7, whose log is NaN. NaN differs
  // from itself, so this case cannot go through EXPECT_EQ in the table.
  const Model negative{2, 2, 1, nodePot, {5, -7, 3, 11}, {2, 1}, {2, 2}};
  EXPECT_TRUE(std::isnan(score(negative, {1, 2})));
}

TEST(LabelingLogPotential, AddsEachRoundedLogInNodeThenEdgeOrder) {
  // Terms whose rounded sum depends on the order, so a summation that groups
  // the node terms apart from the edge terms, or runs backwards, shows.
  const Model m{3, 1, 2, {std::exp(0.1), std::exp(0.2), std::exp(0.3)},
                {std::exp(0.6), std::exp(0.7)}, {1, 2, 2, 3}, {1, 1, 1}};
  const Ints y{1, 1, 1};
  // Logs are taken of the stored potentials, since log(exp(0.1)) need not round back to exactly
  // 0.1.
  const double terms[5] = {std::log(m.nodePot[0]), std::log(m.nodePot[1]), std::log(m.nodePot[2]),
                     std::log(m.edgePot[0]), std::log(m.edgePot[1])};
  double inOrder = 0;
  for (double t : terms) inOrder += t;
  const double grouped = (terms[0] + terms[1] + terms[2]) + (terms[3] + terms[4]);
  const double backwards = terms[4] + terms[3] + terms[2] + terms[1] + terms[0];
  // If the sums happened to agree, the final check would pass for a wrong order too, so the test
  // stops here instead.
  ASSERT_NE(inOrder, grouped) << "fixture does not discriminate";
  ASSERT_NE(inOrder, backwards) << "fixture does not discriminate";
  EXPECT_EQ(score(m, y), inOrder);
}

// What a reduction yields. The potential tables are sized by the free nodes and kept edges but
// keep the full maxState; newNodeNum and newEdgeNum have one entry per original node or edge.
struct Reduced {
  FreeCounts counts;
  Reals nodePot, edgePot;
  Ints newNodeNum, nStates, edgeEnds, newEdgeNum;
};

Reduced reduce(const Model& m, const Ints& clamped) {
  Ints V(static_cast<std::size_t>(m.nNodes) + 1), E(2 * static_cast<std::size_t>(m.nEdges)),
      count(static_cast<std::size_t>(m.nNodes));
  // Fills V and E, which reduceClamped takes as input, so it has to run first.
  buildIncidence(m.edgeEnds.data(), m.nEdges, m.nNodes, V.data(), E.data(), count.data());
  Reduced r;
  // The counts come before the reduction because they size the output arrays that the caller must
  // provide.
  r.counts = countFree(clamped.data(), m.edgeEnds.data(), m.nNodes, m.nEdges);
  const auto nFree = static_cast<std::size_t>(r.counts.nFree);
  const auto nFreeEdges = static_cast<std::size_t>(r.counts.nFreeEdges);
  const auto w = static_cast<std::size_t>(m.maxState);
  // Zero-filled, so any padding entry the kernel leaves alone compares equal to 0.
  r.nodePot.assign(nFree * w, 0);
  r.edgePot.assign(w * w * nFreeEdges, 0);
  r.newNodeNum.assign(static_cast<std::size_t>(m.nNodes), 0);
  r.nStates.assign(nFree, 0);
  r.edgeEnds.assign(2 * nFreeEdges, 0);
  r.newEdgeNum.assign(static_cast<std::size_t>(m.nEdges), 0);
  reduceClamped(m.nodePot.data(), m.edgePot.data(), m.nStates.data(), m.edgeEnds.data(),
                V.data(), E.data(), clamped.data(), m.nNodes, m.maxState, m.nEdges,
                r.counts.nFree, r.counts.nFreeEdges, r.nodePot.data(), r.newNodeNum.data(),
                r.nStates.data(), r.edgePot.data(), r.edgeEnds.data(), r.newEdgeNum.data());
  return r;
}

// Wraps the reduced arrays as a model so that product can score it. maxState stays that of the
// full model, because the reduced tables were laid out with it.
Model asModel(const Model& full, const Reduced& r) {
  return {r.counts.nFree, full.maxState, r.counts.nFreeEdges, r.nodePot, r.edgePot, r.edgeEnds,
          r.nStates};
}

TEST(ReduceClamped, RandomModelsKeepPotentialUpToOneConstant) {
  Rng rng{2024};
  for (int trial = 0; trial < 300; ++trial) {
    const Model m = randomModel(rng);
    Ints clamped(static_cast<std::size_t>(m.nNodes));
    // About half the nodes are free (0); the others are observed in a valid state.
    for (std::int32_t n = 0; n < m.nNodes; ++n)
      clamped[n] = rng.below(2) ? 0 : 1 + rng.below(m.nStates[n]);
    const Reduced r = reduce(m, clamped);
    const Model small = asModel(m, r);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);

    // The maps: free nodes and kept edges in their order, numbered from 1.
    std::int32_t k = 0;
    for (std::int32_t n = 0; n < m.nNodes; ++n) {
      // Only the chosen branch of ?: is evaluated, so k goes up for free nodes alone and is then
      // the new number of node n.
      EXPECT_EQ(r.newNodeNum[n], clamped[n] ? 0 : ++k);
      if (!clamped[n]) {
        EXPECT_EQ(r.nStates[k - 1], m.nStates[n]);
      }
    }
    EXPECT_EQ(r.counts.nFree, k);
    k = 0;
    for (std::int32_t e = 0; e < m.nEdges; ++e) {
      const std::int32_t a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
      // One observed end is enough to remove an edge; a self-loop on a free node stays.
      const bool kept = !clamped[a] && !clamped[b];
      EXPECT_EQ(r.newEdgeNum[e], kept ? ++k : 0);
      if (kept) {
        EXPECT_EQ(r.edgeEnds[k - 1], r.newNodeNum[a]);
        // Second ends start after nFreeEdges entries here, not after the nEdges of the full model.
        EXPECT_EQ(r.edgeEnds[k - 1 + r.counts.nFreeEdges], r.newNodeNum[b]);
      }
    }
    EXPECT_EQ(r.counts.nFreeEdges, k);

    // Entries beyond nStates stay 0, though the input holds NaN there.
    for (std::int32_t j = 0; j < small.nNodes; ++j)
      for (std::int32_t s = small.nStates[j]; s < m.maxState; ++s)
        EXPECT_EQ(r.nodePot[at(j, s, small.nNodes)], 0);
    for (std::int32_t e = 0; e < small.nEdges; ++e)
      for (std::int32_t s1 = 0; s1 < m.maxState; ++s1)
        for (std::int32_t s2 = 0; s2 < m.maxState; ++s2)
          if (s1 >= small.nStates[small.edgeEnds[e] - 1] ||
              s2 >= small.nStates[small.edgeEnds[e + small.nEdges] - 1]) {
            EXPECT_EQ(r.edgePot[at(s1, s2, e, m.maxState, m.maxState)], 0);
          }

    // The constant is what the observed nodes, and the edges between them,
    // contribute on their own.
    double constant = 1;
    for (std::int32_t n = 0; n < m.nNodes; ++n)
      if (clamped[n]) constant *= m.nodePot[at(n, clamped[n] - 1, m.nNodes)];
    // Edges with exactly one observed end are left out of the constant: their factor depends on
    // the free end's state and belongs in that node's reduced potential.
    for (std::int32_t e = 0; e < m.nEdges; ++e) {
      const std::int32_t a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
      if (clamped[a] && clamped[b])
        constant *= m.edgePot[at(clamped[a] - 1, clamped[b] - 1, e, m.maxState, m.maxState)];
    }
    // With no free node the loop still runs once, on the empty labelling, and checks that the
    // constant alone equals the full product.
    Ints yFree(static_cast<std::size_t>(small.nNodes), 1);
    do {
      // The copy already holds the observed states; only the zeros are replaced, through the new
      // node numbers.
      Ints y(clamped);
      for (std::int32_t n = 0; n < m.nNodes; ++n)
        if (!clamped[n]) y[n] = yFree[r.newNodeNum[n] - 1];
      const double full = product(m, y), reduced = product(small, yFree);
      // The ratio makes the check relative. The potentials used are positive, so full is not 0,
      // and a NaN read from the padding fails the comparison.
      EXPECT_NEAR(reduced * constant / full, 1, 1e-12);
    } while (nextLabelling(yFree, small.nStates));
  }
}

TEST(ReduceClamped, ChainWithObservedMiddleFoldsBothOrientations) {
  // 1 - 2 - 3, node 2 observed in state 2; slices differ from their transposes.
  const Model m{3, 2, 2, {2, 3, 5, 7, 11, 13}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 2, 3}, {2, 2, 2}};
  const Reduced r = reduce(m, {0, 2, 0});
  // The result has one row per free node, so it lists state 1 of nodes 1 and 3, then state 2 of
  // both. Node 2's own potential 11 is absent, as it only scales the whole product.
  EXPECT_EQ(r.counts.nFree, 2);
  EXPECT_EQ(r.counts.nFreeEdges, 0);
  // Node 1 is the first end of edge 1: edgePot(s, 2, 1) = 3, 4. Node 3 is the
  // second end of edge 2: edgePot(2, s, 2) = 6, 8.
  EXPECT_EQ(r.nodePot, (Reals{2 * 3, 5 * 6, 7 * 4, 13 * 8}));
  EXPECT_EQ(r.newNodeNum, (Ints{1, 0, 2}));
  EXPECT_EQ(r.nStates, (Ints{2, 2}));
  EXPECT_EQ(r.newEdgeNum, (Ints{0, 0}));
  EXPECT_TRUE(r.edgePot.empty());
  EXPECT_TRUE(r.edgeEnds.empty());
}

TEST(ReduceClamped, FoldsObservedNeighboursInAscendingEdgeOrder) {
  // Node 2 free with observed neighbours on edges 1 (as second end) and 3 (as
  // first end); edge 2 joins the two observed nodes. The three factors round
  // differently in another order.
  const double p = 1.0 / 3, f1 = 0.7, f3 = 1.3;
  // The values 5, 7 and 9 belong to the observed nodes and the edge joining them, so none of them
  // may appear in the reduced potential.
  const Model m{3, 1, 3, {5, p, 7}, {f1, 9, f3}, {1, 1, 2, 2, 3, 3}, {1, 1, 1}};
  const double inOrder = (p * f1) * f3, swapped = (p * f3) * f1;
  ASSERT_NE(inOrder, swapped) << "fixture does not discriminate";
  const Reduced r = reduce(m, {1, 0, 1});
  EXPECT_EQ(r.nodePot, (Reals{inOrder}));
  EXPECT_EQ(r.newNodeNum, (Ints{0, 1, 0}));
  EXPECT_EQ(r.newEdgeNum, (Ints{0, 0, 0}));
}

TEST(ReduceClamped, AllFreeReproducesTheModelAndSelfLoopsStay) {
  // Node 1 has 1 of 2 states, node 2 both; edge 2 is a self-loop on node 2.
  const double x = std::numeric_limits<double>::quiet_NaN();
  // x marks the entries involving state 2 of node 1, which that node lacks: (1,2) in nodePot and
  // row 2 of the first edge's slice.
  const Model m{2, 2, 2, {2, 3, x, 5}, {7, x, 11, x, 13, 17, 19, 23}, {1, 2, 2, 2}, {1, 2}};
  const Reduced r = reduce(m, {0, 0});
  // The NaN entries must come out as 0. A copied NaN would fail, since it equals nothing.
  EXPECT_EQ(r.nodePot, (Reals{2, 3, 0, 5}));
  EXPECT_EQ(r.edgePot, (Reals{7, 0, 11, 0, 13, 17, 19, 23}));
  EXPECT_EQ(r.newNodeNum, (Ints{1, 2}));
  EXPECT_EQ(r.nStates, (Ints{1, 2}));
  EXPECT_EQ(r.edgeEnds, m.edgeEnds);
  EXPECT_EQ(r.newEdgeNum, (Ints{1, 2}));
}

TEST(ReduceClamped, AllObservedLeavesNothing) {
  const Model m{2, 2, 2, {2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 2, 2}, {2, 2}};
  // Every array sized by free nodes or edges is empty here, so the kernel must write nothing
  // through them and fill only the two full-length maps with 0.
  const Reduced r = reduce(m, {1, 2});
  EXPECT_EQ(r.counts.nFree, 0);
  EXPECT_EQ(r.counts.nFreeEdges, 0);
  EXPECT_EQ(r.newNodeNum, (Ints{0, 0}));
  EXPECT_EQ(r.newEdgeNum, (Ints{0, 0}));
}

}  // namespace
}  // namespace orvel
