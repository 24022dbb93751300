#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "kernels/graph/buildIncidence.h"
#include "kernels/messages/loopyMaxProduct.h"
#include "kernels/messages/messagePassing.h"
#include "kernels/messages/sweepChange.h"
#include "tests/reference/loopyMaxProductReference.h"
#include "tests/unit/messageModels.h"

namespace orvel {
namespace {

using testing::gridModel;
using testing::index;
using testing::randomModel;
using testing::Ints;
using testing::Model;
using testing::Reals;
using testing::sameBits;

struct Decoded {
  Reals nodeBel, messages;
};

// One call with fresh zero-filled scratch; the message table is kept so that
// tests can see the stop rule.
Decoded run(const Model& m, std::int32_t maxIter, bool reference) {
  const Index S = m.maxState;
  Decoded r{Reals(Index{m.nNodes} * S), Reals(S * 2 * m.nEdges + 1)};
  Reals old(r.messages.size()), nodeProd(S + 1), belief(S * m.nNodes + 1);
  if (reference)
    reference::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                               m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState,
                               m.nEdges, maxIter, r.nodeBel.data(), belief.data(), old.data(),
                               r.messages.data(), nodeProd.data());
  else
    loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(),
                    m.V.data(), m.E.data(), m.nNodes, m.maxState, m.nEdges, maxIter,
                    r.nodeBel.data(), belief.data(), old.data(), r.messages.data(),
                    nodeProd.data());
  return r;
}

// The kernel against the plain transcription, bit for bit, on the beliefs
// and on the final message table.
TEST(LoopyMaxProduct, BitIdenticalToTranscription) {
  struct Case {
    const char* what;
    std::int32_t nNodes, maxState, nEdges;
    double zeros, nans;
    bool uniform;
  };
  const std::vector<Case> cases{
      {"mixed states", 12, 3, 20, 0, 0, false},
      {"denser, five states", 30, 5, 60, 0, 0, false},
      {"zeros", 25, 2, 40, 0.1, 0, false},
      {"zeros and NaNs", 20, 4, 35, 0.05, 0.02, false},
      {"sixteen states", 8, 16, 14, 0, 0, false},
      {"one state", 40, 1, 50, 0, 0, false},
      {"no edges", 6, 7, 0, 0, 0, false},
      {"many zeros and NaNs", 3, 3, 4, 0.3, 0.1, false},
      {"equal states, two", 30, 2, 70, 0, 0, true},
      {"equal states, five", 30, 5, 70, 0.02, 0, true},
      {"equal states, sixteen", 12, 16, 25, 0, 0, true},
      {"up to seventy states", 6, 70, 10, 0, 0, false},
      {"degrees near forty", 5, 3, 60, 0.02, 0, false},
      {"degrees near forty, equal states", 5, 3, 60, 0, 0, true},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    for (int rep = 0; rep < 3; ++rep, ++seed) {
      const Model m =
          randomModel(seed, c.nNodes, c.maxState, c.nEdges, {c.zeros, c.nans}, c.uniform);
      for (const std::int32_t maxIter : {-1, 0, 1, 2, 3, 200}) {
        const Decoded kernel = run(m, maxIter, false), oracle = run(m, maxIter, true);
        EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel))
            << c.what << ", seed " << seed << ", maxIter " << maxIter;
        EXPECT_TRUE(sameBits(kernel.messages, oracle.messages))
            << c.what << " (messages), seed " << seed << ", maxIter " << maxIter;
      }
    }
  }
  for (const std::int32_t S : {2, 3, 4, 5, 8, 16}) {
    const Model m = gridModel(S, 6, 7, S);
    for (const std::int32_t maxIter : {1, 4, 1000}) {
      const Decoded kernel = run(m, maxIter, false), oracle = run(m, maxIter, true);
      EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel)) << "grid, S " << S << ", maxIter " << maxIter;
      EXPECT_TRUE(sameBits(kernel.messages, oracle.messages)) << "grid, S " << S;
    }
  }
}

// Max-marginals by enumerating every labelling, normalised per node.
Reals bruteForceMaxMarginals(const Model& m) {
  const Index N = m.nNodes;
  Reals best(N * m.maxState, 0.0);
  Ints y(N, 0);
  for (;;) {
    double p = 1;
    for (Index n = 0; n < N; ++n) p *= m.nodePot[n + N * y[n]];
    for (Index e = 0; e < m.nEdges; ++e) {
      const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
      p *= m.edgePot[y[a] + m.maxState * (y[b] + m.maxState * e)];
    }
    for (Index n = 0; n < N; ++n) best[n + N * y[n]] = std::max(best[n + N * y[n]], p);
    Index n = 0;
    while (n < N && ++y[n] == m.nStates[n]) y[n++] = 0;
    if (n == N) break;
  }
  for (Index n = 0; n < N; ++n) {
    double sum = 0;
    for (Index s = 0; s < m.nStates[n]; ++s) sum += best[n + N * s];
    for (Index s = 0; s < m.nStates[n]; ++s) best[n + N * s] /= sum;
  }
  return best;
}

// Mixed state counts; every potential entry beyond a node's states is NaN, so
// a kernel that reads one shows it in the beliefs.
Model treeModel(std::uint32_t seed, const Ints& first, const Ints& second, std::int32_t nNodes) {
  Model m = randomModel(seed, nNodes, 4, 0);
  m.edgeEnds = first;
  m.edgeEnds.insert(m.edgeEnds.end(), second.begin(), second.end());
  index(m);
  std::mt19937 rng(seed + 100);
  std::uniform_real_distribution<double> pot(0.1, 1);
  m.edgePot.assign(Index{m.maxState} * m.maxState * m.nEdges, NAN);
  for (Index e = 0; e < m.nEdges; ++e)
    for (Index s2 = 0; s2 < m.nStates[second[e] - 1]; ++s2)
      for (Index s1 = 0; s1 < m.nStates[first[e] - 1]; ++s1)
        m.edgePot[at(s1, s2, e, m.maxState, m.maxState)] = pot(rng);
  for (Index n = 0; n < nNodes; ++n)
    for (Index s = m.nStates[n]; s < m.maxState; ++s) m.nodePot[at(n, s, nNodes)] = NAN;
  return m;
}

// On trees the decoder is exact; entries beyond a node's states are exactly 0.
TEST(LoopyMaxProduct, ExactMaxMarginalsOnTrees) {
  struct Tree {
    const char* what;
    Ints first, second;
    std::int32_t nNodes, maxIter;
    std::int32_t fromNode;  // nodes before it are not exact yet
  };
  const std::vector<Tree> trees{
      {"one edge, one sweep", {1}, {2}, 2, 1, 0},
      {"one edge, second end first", {2}, {1}, 2, 100, 0},
      // Node 2 sends to node 3 after it has node 1's new message.
      {"chain of three, one sweep", {1, 2}, {2, 3}, 3, 1, 2},
      {"star", {3, 3, 3, 1}, {1, 2, 4, 5}, 5, 100, 0},
      {"tree and an isolated node", {1, 2, 2, 4}, {2, 3, 4, 6}, 7, 100, 0},
  };
  for (const Tree& t : trees) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const Model m = treeModel(seed, t.first, t.second, t.nNodes);
      const Reals exact = bruteForceMaxMarginals(m);
      const Reals bel = run(m, t.maxIter, false).nodeBel;
      for (Index n = t.fromNode; n < m.nNodes; ++n) {
        for (Index s = 0; s < m.maxState; ++s) {
          const Index i = at(n, s, m.nNodes);
          if (s < m.nStates[n])
            EXPECT_NEAR(bel[i], exact[i], 1e-12) << t.what << ", node " << n + 1 << ", state " << s + 1;
          else
            EXPECT_EQ(bel[i], 0.0) << t.what << ", node " << n + 1 << ", state " << s + 1;
        }
      }
    }
  }
}

// Node 2's message to node 1 is formed before node 3 has sent: after one sweep
// node 1's belief is not yet exact, after two it is.
TEST(LoopyMaxProduct, InPlaceUpdatesFollowTheSweepOrder) {
  std::uint32_t seed = 7;
  Model m = treeModel(seed, {1, 2}, {2, 3}, 3);
  while (*std::min_element(m.nStates.begin(), m.nStates.end()) < 2)
    m = treeModel(++seed, {1, 2}, {2, 3}, 3);
  const Reals exact = bruteForceMaxMarginals(m);
  const Reals one = run(m, 1, false).nodeBel, two = run(m, 2, false).nodeBel;
  double gapOne = 0, gapTwo = 0;
  for (Index s = 0; s < m.nStates[0]; ++s) {
    gapOne = std::max(gapOne, std::fabs(one[3 * s] - exact[3 * s]));
    gapTwo = std::max(gapTwo, std::fabs(two[3 * s] - exact[3 * s]));
  }
  EXPECT_GT(gapOne, 1e-6);
  EXPECT_LT(gapTwo, 1e-12);
}

// Without edges, or without sweeps, every belief is the normalised potential.
TEST(LoopyMaxProduct, NoEdgesOrNoSweepsGivePotentials) {
  const Model alone = randomModel(9, 6, 4, 0), joined = randomModel(9, 6, 4, 8);
  for (const Model* m : {&alone, &joined}) {
    for (const std::int32_t maxIter : {-3, 0, 1, 10}) {
      if (m->nEdges > 0 && maxIter > 0) continue;
      const Reals bel = run(*m, maxIter, false).nodeBel;
      for (Index n = 0; n < m->nNodes; ++n) {
        double sum = 0;
        for (Index s = 0; s < m->nStates[n]; ++s) sum += m->nodePot[at(n, s, 6)];
        for (Index s = 0; s < m->maxState; ++s) {
          const double want = s < m->nStates[n] ? m->nodePot[at(n, s, 6)] / sum : 0.0;
          EXPECT_NEAR(bel[at(n, s, 6)], want, 1e-15) << "maxIter " << maxIter;
        }
      }
    }
  }
}

// The stop rule seen from outside: the change of sweep k is the summed
// absolute difference of the tables after k and after k - 1 sweeps (all zero
// before the first); a long run ends with the table of the first sweep whose
// change is below the tolerance.
TEST(LoopyMaxProduct, StopsAtFirstSweepBelowTolerance) {
  for (std::uint32_t seed = 20; seed < 24; ++seed) {
    const Model m = randomModel(seed, 10, 3, 24);
    Reals before(Index{m.maxState} * 2 * m.nEdges + 1, 0.0);
    std::int32_t stop = 0;
    for (std::int32_t k = 1; k <= 500 && stop == 0; ++k) {
      const Reals after = run(m, k, false).messages;
      double change = 0;
      for (Index s = 0; s < m.maxState; ++s)
        for (Index c = 0; c < 2 * m.nEdges; ++c)
          change += absDiff(after[at(s, c, m.maxState)], before[at(s, c, m.maxState)]);
      if (change < messages::convergenceTolerance) stop = k;
      before = after;
    }
    ASSERT_GT(stop, 2) << "seed " << seed << " converges too soon to show the rule";
    EXPECT_TRUE(sameBits(run(m, 1000, false).messages, run(m, stop, false).messages));
    EXPECT_FALSE(sameBits(run(m, stop - 1, false).messages, run(m, stop, false).messages));
  }
}

// A change within rounding errors of the tolerance, where only the specified
// row-by-row order can decide. On this 3x3 grid the messages never settle but
// oscillate, with a change per sweep that shrinks with the potentials raised
// to a power; the power is bisected until the decoder just stops (below it)
// or just runs on (above it). Lone edges, whose messages stop changing after
// the first sweep, widen the rounding margin that the kernel's own sum must
// allow, without changing the specified sum. On both sides the kernel must
// stop exactly where the transcription does.
TEST(LoopyMaxProduct, ChangeOnTheToleranceStopsWhereTheTranscriptionDoes) {
  const std::int32_t maxIter = 60;
  const Model m = gridModel(58, 3, 3, 2);
  const auto withPower = [&](double power) {
    Model c = m;
    for (double& p : c.nodePot) p = std::pow(p, power);
    for (double& p : c.edgePot) p = std::pow(p, power);
    return c;
  };
  const auto stops = [&](const Model& c) {
    return sameBits(run(c, maxIter, true).messages, run(c, maxIter + 1, true).messages);
  };
  double lo = 0, hi = 1;
  ASSERT_TRUE(stops(withPower(lo)));
  ASSERT_FALSE(stops(withPower(hi)));
  while (std::nextafter(lo, hi) != hi) {
    const double mid = lo + (hi - lo) / 2;
    (stops(withPower(mid)) ? lo : hi) = mid;
  }
  // c with `lone` lone edges of c.maxState states appended and, when wide > 0,
  // one lone edge of `wide` states, which widens every table to wide states:
  // the messages of so many states are formed in place, with the oldMessages
  // scratch holding the entries they replace.
  const auto padded = [](const Model& c, std::int32_t lone, std::int32_t wide) {
    Model p;
    p.maxState = std::max(c.maxState, wide);
    p.nStates = c.nStates;
    p.nStates.resize(c.nNodes + 2 * lone, c.maxState);
    if (wide > 0) p.nStates.resize(p.nStates.size() + 2, wide);
    p.nNodes = static_cast<std::int32_t>(p.nStates.size());
    p.nodePot.assign(Index{p.nNodes} * p.maxState, 0.0);
    for (Index n = 0; n < p.nNodes; ++n)
      for (Index s = 0; s < p.nStates[n]; ++s)
        p.nodePot[at(n, s, p.nNodes)] =
            n < c.nNodes ? c.nodePot[at(n, s, c.nNodes)] : 0.5 + 0.25 * ((n + s) % 3);
    Ints first(c.edgeEnds.begin(), c.edgeEnds.begin() + c.nEdges);
    Ints second(c.edgeEnds.begin() + c.nEdges, c.edgeEnds.end());
    for (std::int32_t n = c.nNodes + 1; n < p.nNodes; n += 2) first.push_back(n), second.push_back(n + 1);
    p.edgeEnds = first;
    p.edgeEnds.insert(p.edgeEnds.end(), second.begin(), second.end());
    index(p);
    p.edgePot.assign(Index{p.maxState} * p.maxState * p.nEdges, 0.0);
    for (Index e = 0; e < p.nEdges; ++e)
      for (Index s2 = 0; s2 < p.nStates[second[e] - 1]; ++s2)
        for (Index s1 = 0; s1 < p.nStates[first[e] - 1]; ++s1)
          p.edgePot[at(s1, s2, e, p.maxState, p.maxState)] =
              e < c.nEdges ? c.edgePot[at(s1, s2, e, c.maxState, c.maxState)]
                           : 0.2 + 0.1 * ((e + s1 + 3 * s2) % 7);
    return p;
  };
  // The sweep that stops the run below the bisected power, and its change.
  const Model below = withPower(lo);
  std::int32_t k = 1;
  while (!sameBits(run(below, k, true).messages, run(below, maxIter, true).messages)) ++k;
  Reals before = run(below, k - 1, true).messages, after = run(below, k, true).messages;
  const double change =
      reference::messageChange(below.maxState, below.nEdges, after.data(), before.data());
  ASSERT_LT(change, messages::convergenceTolerance);
  for (const double power : {lo, hi}) {
    for (const auto [lone, wide] : {std::pair{30000, 0}, std::pair{850, 70}}) {
      const Model c = padded(withPower(power), lone, wide);
      ASSERT_EQ(messages::decide(change, Index{c.maxState} * 2 * c.nEdges),
                messages::Verdict::undecided)
          << "the fixture must sit on the tolerance; change " << change;
      const Decoded kernel = run(c, maxIter, false), oracle = run(c, maxIter, true);
      EXPECT_TRUE(sameBits(kernel.messages, oracle.messages)) << "power " << power << ", wide " << wide;
      EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel)) << "power " << power << ", wide " << wide;
    }
  }
}

// One edge, two states each: edgePot(1,2) is NaN. Into node 2 the NaN is the
// first candidate of its state 2 and stays, so node 2's message and belief
// are NaN; into node 1 it is a later candidate and is skipped.
TEST(LoopyMaxProduct, MaximumSkipsLaterNaNKeepsFirst) {
  Model m;
  m.nNodes = 2;
  m.maxState = 2;
  m.nStates = {2, 2};
  m.nodePot = {1, 1, 1, 1};
  m.edgePot = {0.2, 0.5, NAN, 0.3};  // (s1, s2) column-major
  m.edgeEnds = {1, 2};
  index(m);
  const Reals bel = run(m, 1, false).nodeBel;
  EXPECT_DOUBLE_EQ(bel[at(0, 0, 2)], 0.2 / 0.7);
  EXPECT_DOUBLE_EQ(bel[at(0, 1, 2)], 0.5 / 0.7);
  EXPECT_TRUE(std::isnan(bel[at(1, 0, 2)]));
  EXPECT_TRUE(std::isnan(bel[at(1, 1, 2)]));
}

}  // namespace
}  // namespace orvel
