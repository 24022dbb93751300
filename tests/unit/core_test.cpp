#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/arrays.h"
#include "core/checks.h"
#include "kernels/graph/buildIncidence.h"
#include "tests/models/testModels.h"

namespace orvel {
namespace {

TEST(MaxEntry, StartsFromZero) {
  const std::vector<std::int32_t> negative{-3, -1}, mixed{2, 5, 5, 1};
  EXPECT_EQ(maxEntry(nullptr, 0), 0);
  EXPECT_EQ(maxEntry(negative.data(), 2), 0);
  EXPECT_EQ(maxEntry(mixed.data(), 4), 5);
  EXPECT_EQ(maxEntry(mixed.data(), 1), 2);  // only count entries are scanned
}

TEST(AbsDiff, SymmetricAndNaN) {
  EXPECT_EQ(absDiff(2, 5), 3);
  EXPECT_EQ(absDiff(5, 2), 3);
  EXPECT_EQ(absDiff(7.5, 7.5), 0);
  EXPECT_TRUE(std::isnan(absDiff(NAN, 1)));
  EXPECT_TRUE(std::isnan(absDiff(1, NAN)));
}

TEST(Offsets, SixtyFourBitPastTwoToThe31) {
  // s1 + maxState*(s2 + maxState*e) for maxState 16 and edge 10^7 passes 2^31.
  EXPECT_EQ(at(15, 15, 10'000'000, 16, 16), Index{2'560'000'255});
  EXPECT_GT(at(15, 15, 10'000'000, 16, 16), Index{1} << 31);
}

struct Incidence {
  std::vector<std::int32_t> V, E;
};

Incidence build(const std::vector<std::int32_t>& edgeEnds, std::int32_t nNodes) {
  const auto nEdges = static_cast<std::int32_t>(edgeEnds.size() / 2);
  Incidence r{std::vector<std::int32_t>(nNodes + 1), std::vector<std::int32_t>(2 * nEdges)};
  std::vector<std::int32_t> count(nNodes);
  buildIncidence(edgeEnds.data(), nEdges, nNodes, r.V.data(), r.E.data(), count.data());
  return r;
}

// edgeEnds are given column-major: all first ends, then all second ends.
struct IncidenceCase {
  const char* what;
  std::vector<std::int32_t> edgeEnds;
  std::int32_t nNodes;
  std::vector<std::int32_t> V, E;
};

TEST(BuildIncidence, Cases) {
  const std::vector<IncidenceCase> cases{
      {"triangle", {1, 2, 1, 2, 3, 3}, 3, {1, 3, 5, 7}, {1, 3, 1, 2, 2, 3}},
      {"ends reversed, trailing empty node", {2, 3, 3, 1, 2, 1}, 4, {1, 3, 5, 7, 7},
       {1, 3, 1, 2, 2, 3}},
      {"self-loop stands twice", {1, 1, 1, 2}, 2, {1, 4, 5}, {1, 1, 2, 2}},
      {"no edges", {}, 3, {1, 1, 1, 1}, {}},
      {"isolated middle node", {1, 3}, 3, {1, 2, 2, 3}, {1, 1}},
  };
  for (const auto& c : cases) {
    const Incidence r = build(c.edgeEnds, c.nNodes);
    EXPECT_EQ(r.V, c.V) << c.what;
    EXPECT_EQ(r.E, c.E) << c.what;
  }
}

TEST(CheckIncidence, AcceptsBuiltIndexAndNamesEachFault) {
  const std::vector<std::int32_t> edgeEnds{1, 1, 2, 1, 2, 3};  // (1,1) (1,2) (2,3)
  const Incidence good = build(edgeEnds, 3);                   // V 1 4 6 7, E 1 1 2 2 3 3
  EXPECT_EQ(checkIncidence(good.V.data(), good.E.data(), edgeEnds.data(), 3, 3).kind,
            IncidenceFault::none);

  struct Mutation {
    std::vector<std::int32_t> V, E;
    IncidenceFault::Kind kind;
    Index position;
  };
  const std::vector<Mutation> bad{
      {{0, 4, 6, 7}, good.E, IncidenceFault::firstOffset, 0},
      {{1, 4, 3, 7}, good.E, IncidenceFault::offsetOrder, 2},
      {{1, 4, 6, 6}, good.E, IncidenceFault::lastOffset, 3},
      {good.V, {1, 1, 2, 2, 3, 4}, IncidenceFault::edgeOutOfRange, 5},
      {good.V, {1, 1, 3, 2, 3, 3}, IncidenceFault::notAtNode, 2},
      {good.V, {1, 1, 2, 3, 2, 3}, IncidenceFault::notAscending, 4},
      // Edge 2 twice under node 2 and missing under node 1: the group sizes
      // still add up, so only the repeat shows the fault.
      {{1, 3, 6, 7}, {1, 1, 2, 2, 3, 3}, IncidenceFault::repeated, 3},
      // A self-loop may stand twice, never three times.
      {{1, 4, 6, 7}, {1, 1, 1, 2, 3, 3}, IncidenceFault::repeated, 2},
  };
  for (const auto& m : bad) {
    const IncidenceFault f = checkIncidence(m.V.data(), m.E.data(), edgeEnds.data(), 3, 3);
    EXPECT_EQ(f.kind, m.kind) << "position " << m.position;
    EXPECT_EQ(f.position, m.position);
  }
  const std::vector<std::int32_t> loops{1, 1, 1, 1};  // two self-loops at node 1
  const std::vector<std::int32_t> V5{1, 5}, tripled{1, 1, 1, 2};
  EXPECT_EQ(checkIncidence(V5.data(), tripled.data(), loops.data(), 1, 2).kind,
            IncidenceFault::repeated);
}

TEST(CheckIncidence, RandomGraphsRoundTrip) {
  testing::Lcg rng{12345};
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t nNodes = 1 + rng.below(7);
    const std::int32_t nEdges = rng.below(9);
    std::vector<std::int32_t> edgeEnds(2 * nEdges);
    for (auto& n : edgeEnds) n = 1 + rng.below(nNodes);
    Incidence r = build(edgeEnds, nNodes);
    ASSERT_EQ(checkIncidence(r.V.data(), r.E.data(), edgeEnds.data(), nNodes, nEdges).kind,
              IncidenceFault::none);
    if (nEdges < 2) continue;
    // Any change of one entry of E to another edge number is caught.
    const auto k = static_cast<std::size_t>(rng.below(2 * nEdges));
    const std::int32_t old = r.E[k];
    r.E[k] = 1 + (old + rng.below(nEdges - 1)) % nEdges;
    if (r.E[k] == old) continue;
    EXPECT_NE(checkIncidence(r.V.data(), r.E.data(), edgeEnds.data(), nNodes, nEdges).kind,
              IncidenceFault::none)
        << "trial " << trial;
  }
}

TEST(ShapeElements, ZeroAnywhereIsZeroAndOverflowSaturates) {
  constexpr Index largest = std::numeric_limits<Index>::max();
  const Index big = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(shapeElements({3, 4, 5}), 60);
  EXPECT_EQ(shapeElements({}), 1);
  EXPECT_EQ(shapeElements({big, big, 4}), largest);
  // The product of the leading extents passes 2^63 before the zero is met.
  EXPECT_EQ(shapeElements({big, big, 4, 0}), 0);
  EXPECT_EQ(shapeElements({0, big, big, 4}), 0);
}

// A node map of 3 nodes, 3 states, 2 features, and an edge map of 2 edges
// (node 1 - node 2, node 3 - node 3) with 1 feature; node 2 has 2 states,
// node 3 one. Entries beyond a node's states are never read.
TEST(MapScans, FirstReadEntryAboveTheLimitInStorageOrder) {
  const std::vector<std::int32_t> nStates{3, 2, 1}, full{3, 3, 3}, edgeEnds{1, 3, 2, 3};
  std::vector<std::int32_t> nodeMap(3 * 3 * 2, 4);
  EXPECT_EQ(firstNodeMapAbove(nodeMap.data(), nStates.data(), 3, 3, 2, 4), -1);
  EXPECT_EQ(firstNodeMapAbove(nodeMap.data(), nStates.data(), 3, 3, 0, 0), -1);
  nodeMap[at(2, 1, 0, 3, 3)] = 9;  // node 3, state 2: does not exist
  nodeMap[at(1, 2, 1, 3, 3)] = 9;  // node 2, state 3: does not exist
  EXPECT_EQ(firstNodeMapAbove(nodeMap.data(), nStates.data(), 3, 3, 2, 4), -1);
  EXPECT_EQ(firstNodeMapAbove(nodeMap.data(), full.data(), 3, 3, 2, 4), at(2, 1, 0, 3, 3));
  nodeMap[at(0, 2, 1, 3, 3)] = 5;
  nodeMap[at(1, 1, 1, 3, 3)] = 5;
  EXPECT_EQ(firstNodeMapAbove(nodeMap.data(), nStates.data(), 3, 3, 2, 4), at(1, 1, 1, 3, 3));

  std::vector<std::int32_t> edgeMap(3 * 3 * 2, 2);
  EXPECT_EQ(firstEdgeMapAbove(edgeMap.data(), nStates.data(), edgeEnds.data(), 2, 3, 1, 2), -1);
  edgeMap[at(2, 2, 0, 3, 3)] = 7;  // edge 1 with node 2 in state 3: not read
  edgeMap[at(0, 1, 1, 3, 3)] = 7;  // edge 2 (node 3, one state) in state pair (1,2): not read
  EXPECT_EQ(firstEdgeMapAbove(edgeMap.data(), nStates.data(), edgeEnds.data(), 2, 3, 1, 2), -1);
  EXPECT_EQ(firstEdgeMapAbove(edgeMap.data(), full.data(), edgeEnds.data(), 2, 3, 1, 2),
            at(2, 2, 0, 3, 3));
  edgeMap[at(0, 0, 1, 3, 3)] = 3;
  edgeMap[at(2, 1, 0, 3, 3)] = 3;
  EXPECT_EQ(firstEdgeMapAbove(edgeMap.data(), nStates.data(), edgeEnds.data(), 2, 3, 1, 2),
            at(2, 1, 0, 3, 3));
}

// The pseudo-likelihood reads an edge's column at its second end's label and
// its row at its first end's label (same model as above, labels 2, 1, 1 in
// a 2-row label array); a self-loop only its column.
TEST(MapScans, PseudoLikelihoodReadsTheLabelsRowAndColumn) {
  const std::vector<std::int32_t> nStates{3, 2, 1}, edgeEnds{1, 3, 2, 3}, y{2, 0, 1, 0, 1, 0};
  const auto first = [&](const std::vector<std::int32_t>& map) {
    return firstPseudoEdgeMapAbove(map.data(), nStates.data(), edgeEnds.data(), y.data(), 2, 2, 3,
                                   1, 2);
  };
  std::vector<std::int32_t> edgeMap(3 * 3 * 2, 2);
  EXPECT_EQ(first(edgeMap), -1);
  edgeMap[at(0, 1, 0, 3, 3)] = 7;  // neither node 1's label 2 nor node 2's label 1
  edgeMap[at(2, 1, 0, 3, 3)] = 7;
  edgeMap[at(1, 2, 0, 3, 3)] = 7;  // node 2 has no state 3
  edgeMap[at(0, 1, 1, 3, 3)] = 7;  // the self-loop's row
  EXPECT_EQ(first(edgeMap), -1);
  edgeMap[at(0, 0, 1, 3, 3)] = 3;  // the self-loop's column: read
  EXPECT_EQ(first(edgeMap), at(0, 0, 1, 3, 3));
  edgeMap[at(1, 1, 0, 3, 3)] = 3;  // node 1's label against node 2's state 2
  edgeMap[at(2, 0, 0, 3, 3)] = 3;  // node 1's state 3 against node 2's label
  EXPECT_EQ(first(edgeMap), at(2, 0, 0, 3, 3));
}

// With no features a map holds no entries, whatever maxState and the counts.
TEST(MapScans, NoFeaturesReadNothing) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::int32_t> nStates{big}, edgeEnds(6, 1);
  EXPECT_EQ(firstNodeMapAbove(nullptr, nStates.data(), 1, big, 0, 0), -1);
  EXPECT_EQ(firstEdgeMapAbove(nullptr, nStates.data(), edgeEnds.data(), 3, big, 0, 0), -1);
}

TEST(FirstOutside, ReportsFirstOffender) {
  const std::vector<std::int32_t> v{1, 2, 9, 0};
  EXPECT_EQ(firstOutside(v.data(), 4, 1, 3), 2);
  EXPECT_EQ(firstOutside(v.data(), 2, 1, 3), -1);
  EXPECT_EQ(firstOutside(v.data(), 4, 0, 9), -1);
}

}  // namespace
}  // namespace orvel
