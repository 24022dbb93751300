#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/arrays.h"
#include "kernels/graph/buildIncidence.h"
#include "kernels/messages/messagePassing.h"
#include "kernels/messages/sweepChange.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "tests/reference/loopyMaxProductReference.h"
#include "tests/reference/treeReweightedMaxProductReference.h"
#include "tests/unit/messageModels.h"

namespace orvel {
namespace {

// The tree-reweighted decoder; the loopy decoder has its tests in messages_test.cpp.

using testing::index;
using testing::Ints;
using testing::Model;
using testing::randomModel;
using testing::Reals;
using testing::sameBits;

struct Result {
  Reals nodeBel, messages;
};

enum class Decoder { trw, trwReference, loopyReference };

Result run(const Model& m, std::int32_t maxIter, Decoder decoder) {
  const Index M = m.maxState;
  Result r{Reals(Index{m.nNodes} * M), Reals(M * 2 * m.nEdges + 1)};
  Reals old(r.messages.size()), nodeProd(M + 1), belief(M * m.nNodes + 1);
  const Index degree = longestGroup(m.V.data(), m.nNodes);
  Reals work((4 + degree) * M + 1);
  std::vector<Index> columns(degree + 1);
  switch (decoder) {
    case Decoder::trw:
      treeReweightedMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                               m.nStates.data(), m.V.data(), m.E.data(), m.weights.data(),
                               m.nNodes, m.maxState, m.nEdges, maxIter, r.nodeBel.data(),
                               belief.data(), old.data(), r.messages.data(), nodeProd.data(),
                               work.data(), columns.data());
      break;
    case Decoder::trwReference:
      reference::treeReweightedMaxProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), m.weights.data(), m.nNodes, m.maxState, m.nEdges, maxIter,
          r.nodeBel.data(), belief.data(), old.data(), r.messages.data(), nodeProd.data());
      break;
    case Decoder::loopyReference:
      reference::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                                 m.nStates.data(), m.V.data(), m.E.data(), m.nNodes,
                                 m.maxState, m.nEdges, maxIter, r.nodeBel.data(), belief.data(),
                                 old.data(), r.messages.data(), nodeProd.data());
      break;
  }
  return r;
}

// The kernel against the plain transcription, bit for bit, on beliefs and on
// the final message table.
TEST(TreeReweighted, BitIdenticalToTranscriptionOnRandomModels) {
  // Senders with 6 or more states take the bounded maximisation; edgeScale
  // 1e-150 makes its bound too small to use on most edges.
  struct Case {
    std::int32_t nNodes, maxState, nEdges;
    double zeros, nans, infs, edgeScale;
    bool uniform = false;  // every node with maxState states: the unrolled sweeps
    bool potts = false;    // edge potentials 1 off the diagonal
  };
  const std::vector<Case> cases{
      {12, 3, 20, 0, 0, 0, 1},         {30, 5, 60, 0, 0, 0, 1},
      {25, 2, 40, 0.1, 0, 0, 1},       {20, 4, 35, 0.05, 0.02, 0, 1},
      {8, 16, 14, 0, 0, 0, 1},         {40, 1, 50, 0, 0, 0, 1},
      {6, 7, 0, 0, 0, 0, 1},           {3, 3, 4, 0.3, 0.1, 0, 1},
      {15, 12, 30, 0.1, 0.05, 0.02, 1}, {12, 9, 24, 0, 0, 0, 1e-150},
      {10, 16, 20, 0.3, 0, 0, 1},
      {20, 2, 40, 0.05, 0.02, 0, 1, true},  {20, 3, 40, 0, 0, 0, 1, true},
      {16, 4, 30, 0.1, 0, 0.02, 1, true},   {25, 5, 50, 0.05, 0.02, 0, 1, true},
      {10, 6, 20, 0, 0, 0, 1, true},        {20, 4, 40, 0, 0, 0, 1, true, true},
      {15, 8, 30, 0.05, 0.02, 0, 1, false, true},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    for (int rep = 0; rep < 3; ++rep, ++seed) {
      Model m = randomModel(seed, c.nNodes, c.maxState, c.nEdges, {c.zeros, c.nans, c.infs});
      if (c.uniform) m.nStates.assign(m.nNodes, m.maxState);
      if (c.potts) {
        const Index M = m.maxState;
        for (Index i = 0; i < Index{m.nEdges} * M * M; ++i)
          if (i % M != (i / M) % M) m.edgePot[i] = 1;
      }
      for (double& p : m.edgePot) p *= c.edgeScale;
      for (const std::int32_t maxIter : {0, 1, 2, 3, 200}) {
        const Result got = run(m, maxIter, Decoder::trw);
        const Result want = run(m, maxIter, Decoder::trwReference);
        EXPECT_TRUE(sameBits(got.nodeBel, want.nodeBel)) << "seed " << seed << ", maxIter " << maxIter;
        EXPECT_TRUE(sameBits(got.messages, want.messages))
            << "messages, seed " << seed << ", maxIter " << maxIter;
      }
    }
  }
}

TEST(TreeReweighted, WeightsOneEqualLoopyExactly) {
  for (std::uint32_t seed = 50; seed < 56; ++seed) {
    Model m = randomModel(seed, 20, 4, 40, {0.05, 0.01});
    m.weights.assign(m.nEdges, 1.0);
    for (const std::int32_t maxIter : {1, 5, 100}) {
      const Reals loopy = run(m, maxIter, Decoder::loopyReference).nodeBel;
      EXPECT_TRUE(sameBits(run(m, maxIter, Decoder::trw).nodeBel, loopy))
          << "seed " << seed << ", maxIter " << maxIter;
      EXPECT_TRUE(sameBits(run(m, maxIter, Decoder::trwReference).nodeBel, loopy))
          << "transcription, seed " << seed << ", maxIter " << maxIter;
    }
  }
}

// Without edges, or without sweeps, every belief is the normalised potential
// row (up to rounding: a uniform factor raised to a weight cancels), and the
// entries beyond a node's states are 0.
TEST(TreeReweighted, NoEdgesOrNoSweepsGivePotentials) {
  const Model isolated = randomModel(9, 6, 4, 0);
  const Model linked = randomModel(9, 6, 4, 8);
  struct Case {
    const Model* m;
    std::int32_t maxIter;
  };
  for (const Case c : {Case{&isolated, 0}, Case{&isolated, 1}, Case{&isolated, 7},
                       Case{&linked, 0}, Case{&linked, -3}}) {
    const Model& m = *c.m;
    const Reals bel = run(m, c.maxIter, Decoder::trw).nodeBel;
    for (Index n = 0; n < m.nNodes; ++n) {
      double sum = 0;
      for (Index s = 0; s < m.nStates[n]; ++s) sum += m.nodePot[n + m.nNodes * s];
      for (Index s = 0; s < m.maxState; ++s) {
        const Index i = n + m.nNodes * s;
        if (s < m.nStates[n])
          EXPECT_NEAR(bel[i], m.nodePot[i] / sum, 1e-15) << "maxIter " << c.maxIter;
        else
          EXPECT_EQ(bel[i], 0.0);
      }
    }
  }
}

// The stop rule, observed from outside: the change of a sweep is the summed
// absolute difference of the tables after it and after the sweep before (zero
// before the first); a long run ends with the table of the first sweep whose
// change is below the tolerance. A single edge with a weight below 1 needs
// more than the two sweeps it needs with weight 1.
TEST(TreeReweighted, StopsAtFirstSweepBelowTolerance) {
  Model oneEdge = randomModel(3, 2, 3, 0);
  oneEdge.edgeEnds = {1, 2};
  index(oneEdge);
  oneEdge.edgePot = {0.9, 0.2, 0.1, 0.3, 0.8, 0.4, 0.2, 0.5, 0.7};
  oneEdge.weights = {0.5};
  std::vector<Model> models{oneEdge};
  for (std::uint32_t seed = 20; seed < 24; ++seed) models.push_back(randomModel(seed, 10, 3, 16));
  for (const Model& m : models) {
    Reals before(Index{m.maxState} * 2 * m.nEdges + 1, 0.0);
    std::int32_t stop = 0;
    for (std::int32_t k = 1; k <= 500 && stop == 0; ++k) {
      const Reals after = run(m, k, Decoder::trw).messages;
      double change = 0;
      for (Index s = 0; s < m.maxState; ++s)
        for (Index c = 0; c < 2 * m.nEdges; ++c)
          change += absDiff(after[s + m.maxState * c], before[s + m.maxState * c]);
      if (change < messages::convergenceTolerance) stop = k;
      before = after;
    }
    ASSERT_GT(stop, 2) << m.nEdges << " edges: converges too soon to show the rule";
    EXPECT_TRUE(sameBits(run(m, 1000, Decoder::trw).messages, run(m, stop, Decoder::trw).messages));
    EXPECT_FALSE(sameBits(run(m, stop - 1, Decoder::trw).messages, run(m, stop, Decoder::trw).messages));
  }
}

// A change within rounding errors of the tolerance, end to end. One edge of
// weight 0.3 with a Potts potential (1 on the diagonal, p off it) changes its
// messages at every sweep, the more the farther p is from 1; p is bisected
// until the third sweep's change, summed as specified, lies just below the
// tolerance (the run stops after three sweeps) or just above it (a fourth
// sweep runs and changes the messages). The third sweep, not the second, so
// that the kernel's saved copy of the table before the sweep is the one it
// kept while storing, not the copy made after the first sweep. 30000 lone
// edges of weight 1, whose
// messages stop changing after the first sweep, widen the rounding margin of
// the kernel's own sum without changing the specified one. On both sides the
// kernel must stop where the transcription does.
TEST(TreeReweighted, ChangeOnTheToleranceStopsWhereTheTranscriptionDoes) {
  const auto model = [](double p, std::int32_t lone) {
    Model m;
    m.maxState = 2;
    m.nNodes = 2 + 2 * lone;
    m.nStates.assign(m.nNodes, 2);
    Ints first{1}, second{2};
    m.edgePot = {1, p, p, 1};
    m.weights = {0.3};
    for (std::int32_t k = 0; k < lone; ++k) {
      first.push_back(3 + 2 * k);
      second.push_back(4 + 2 * k);
      m.edgePot.insert(m.edgePot.end(), {0.9, 0.2 + 0.1 * (k % 5), 0.4, 0.7});
      m.weights.push_back(1);
    }
    m.edgeEnds = first;
    m.edgeEnds.insert(m.edgeEnds.end(), second.begin(), second.end());
    for (std::int32_t s = 0; s < 2; ++s)
      for (std::int32_t n = 0; n < m.nNodes; ++n)
        m.nodePot.push_back(s ? 0.4 + 0.1 * (n % 2) : 0.6);
    index(m);
    return m;
  };
  const auto change = [&](const Model& m, std::int32_t sweep) {
    Reals before = run(m, sweep - 1, Decoder::trwReference).messages;
    const Reals after = run(m, sweep, Decoder::trwReference).messages;
    return messages::messageChange(m.maxState, m.nEdges, after.data(), before.data());
  };
  const auto below = [&](double p) {
    return change(model(p, 0), 3) < messages::convergenceTolerance;
  };
  double lo = 1, hi = 0.5;  // uniform edge: nothing changes; far from it: much
  ASSERT_TRUE(below(lo));
  ASSERT_FALSE(below(hi));
  while (std::nextafter(lo, hi) != hi) {
    const double mid = lo + (hi - lo) / 2;
    (below(mid) ? lo : hi) = mid;
  }
  const std::int32_t lone = 30000;
  for (const double p : {lo, hi}) {
    const Model m = model(p, lone);
    const Index count = Index{m.maxState} * 2 * m.nEdges;
    ASSERT_EQ(messages::decide(change(m, 2), count), messages::Verdict::notBelow);
    ASSERT_EQ(messages::decide(change(m, 3), count), messages::Verdict::undecided)
        << "the fixture must sit on the tolerance; change " << change(m, 3);
    const Result oracle = run(m, 50, Decoder::trwReference), kernel = run(m, 50, Decoder::trw);
    // Below, the run ends after three sweeps; above, the fourth changes the
    // messages, so a wrong decision shows.
    EXPECT_EQ(sameBits(oracle.messages, run(m, 3, Decoder::trwReference).messages), p == lo);
    EXPECT_TRUE(sameBits(kernel.messages, oracle.messages)) << "p " << p;
    EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel)) << "p " << p;
  }
}

// A total near the tolerance cannot be trusted and is redone row by row;
// far from it, the total decides alone.
TEST(SweepChange, NearToleranceRedoneInSpecifiedOrder) {
  const double t = messages::convergenceTolerance;
  EXPECT_EQ(messages::decide(t, 6), messages::Verdict::undecided);
  EXPECT_EQ(messages::decide(t * (1 - 1e-15), 6), messages::Verdict::undecided);
  EXPECT_EQ(messages::decide(t * (1 - 1e-9), 6), messages::Verdict::below);
  EXPECT_EQ(messages::decide(t * (1 + 1e-9), 6), messages::Verdict::notBelow);
  EXPECT_EQ(messages::decide(NAN, 6), messages::Verdict::notBelow);
  EXPECT_EQ(messages::decide(INFINITY, 6), messages::Verdict::undecided);
  EXPECT_EQ(messages::decide(0, 0), messages::Verdict::below);

  // maxState 2, one edge: the table's row-by-row change is just below t, the
  // lanes claim just above it (within the bound): the redone sum decides, and
  // leaves oldMessages a copy of messages.
  const Reals now{t / 2, 0, 0, t / 4, t / 4 * (1 - 1e-14), 0, 0, 0};
  Reals old(8, 0.0);
  const Reals laneJustAbove{t * (1 + 1e-15), 0};
  EXPECT_TRUE(messages::trackedChangeBelow(laneJustAbove.data(), 2, 2, now.data(), old.data()));
  EXPECT_TRUE(sameBits(old, now));
  Reals zeros(8, 0.0);
  const Reals laneFar{1.0, 0};
  EXPECT_FALSE(messages::trackedChangeBelow(laneFar.data(), 2, 2, now.data(), zeros.data()));
}

}  // namespace
}  // namespace orvel
