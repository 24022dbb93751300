#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/threads.h"
#include "kernels/graph/buildIncidence.h"
#include "kernels/messages/detail/messagePassing.h"
#include "kernels/messages/detail/sweepChange.h"
#include "kernels/messages/detail/vectorMessages.h"
#include "kernels/messages/loopyMaxProduct.h"
#include "kernels/messages/loopySumProduct.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "kernels/messages/treeReweightedSumProduct.h"
#include "tests/reference/loopyMaxProductReference.h"
#include "tests/reference/loopySumProductReference.h"
#include "tests/reference/treeReweightedMaxProductReference.h"
#include "tests/unit/messageModels.h"

namespace orvel {
namespace {

// The message-passing kernels: what they share as one typed test over all
// three, then what belongs to one of them.

using testing::index;
using testing::Ints;
using testing::Model;
using testing::Reals;
using testing::sameBits;
using testing::view;

using testing::gridModel;
using testing::OddValues;
using testing::randomModel;

// Every potential p in (0, 1] (0, NaN and infinity stay) onto 10^(-300 p):
// log-uniform in [1e-300, 1] when p is uniform.
Model spread(Model m) {
  const auto onto = [](double& p) {
    if (p > 0 && p <= 1) p = std::pow(10.0, -300 * p);
  };
  for (double& p : m.nodePot) onto(p);
  for (double& p : m.edgePot) onto(p);
  return m;
}

// A grid with every weight (nNodes - 1) / nEdges, the usual weight.
Model usualGrid(std::uint32_t seed, std::int32_t rows, std::int32_t cols, std::int32_t S) {
  Model m = gridModel(seed, rows, cols, S);
  m.weights.assign(m.nEdges, (m.nNodes - 1.0) / m.nEdges);
  return m;
}

struct Decoded {
  Reals nodeBel, messages;
  RunReport report;
  Reals edgeBel;  // sum-product only: the edge beliefs, then logZ
};

// Fresh zero-filled output and scratch, one entry more than needed each.
struct Scratch {
  Reals nodeBel, belief, old, messages, nodeProd, work, edgeBel;
  std::vector<Index> columns;
  explicit Scratch(const Model& m) {
    const Index S = m.maxState, degree = longestGroup(m.V.data(), m.nNodes);
    nodeBel.resize(Index{m.nNodes} * S);
    belief.resize(S * m.nNodes + 1);
    old.resize(S * 2 * m.nEdges + 1);
    messages.resize(S * 2 * m.nEdges + 1);
    nodeProd.resize(S + 1);
    work.resize((2 + degree) * S + 1);
    columns.resize(degree + 1);
    edgeBel.resize(S * S * m.nEdges + 1);  // the last entry takes logZ
  }
  MessageScratch scratch() {
    return {belief.data(), old.data(), messages.data(), nodeProd.data(), work.data(),
            columns.data()};
  }
};

enum class Kernel { optimised, transcription };

struct Loopy {
  static RunReport call(const Model& m, std::int32_t maxIter, Kernel kernel, Scratch& t,
                          const Cancel& cancel, ThreadUse threads) {
    if (kernel == Kernel::transcription) {
      reference::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                                 m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState,
                                 m.nEdges, maxIter, t.nodeBel.data(), t.belief.data(),
                                 t.old.data(), t.messages.data(), t.nodeProd.data());
      return {};
    }
    return loopyMaxProduct(view(m), maxIter, t.nodeBel.data(), t.scratch(), cancel, threads);
  }
};

struct TreeReweighted {
  static RunReport call(const Model& m, std::int32_t maxIter, Kernel kernel, Scratch& t,
                          const Cancel& cancel, ThreadUse threads) {
    if (kernel == Kernel::transcription) {
      reference::treeReweightedMaxProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), m.weights.data(), m.nNodes, m.maxState, m.nEdges, maxIter,
          t.nodeBel.data(), t.belief.data(), t.old.data(), t.messages.data(), t.nodeProd.data());
      return {};
    }
    return treeReweightedMaxProduct(view(m), m.weights.data(), maxIter, t.nodeBel.data(),
                                    t.scratch(), cancel, threads);
  }
};

// Either sum-product kernel (weights null: loopy), as optimised or transcribed.
RunReport sumProductCall(const Model& m, std::int32_t maxIter, Kernel kernel, Scratch& t,
                           const Cancel& cancel, ThreadUse threads, const double* weights,
                           double damping) {
  double* logZ = t.edgeBel.data() + t.edgeBel.size() - 1;
  if (kernel == Kernel::transcription) {
    if (weights == nullptr)
      reference::loopySumProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                                 m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState,
                                 m.nEdges, maxIter, t.nodeBel.data(), t.edgeBel.data(), logZ,
                                 t.belief.data(), t.old.data(), t.messages.data(),
                                 t.nodeProd.data(), t.work.data(), damping);
    else
      reference::treeReweightedSumProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), weights, m.nNodes, m.maxState, m.nEdges, maxIter, t.nodeBel.data(),
          t.edgeBel.data(), logZ, t.belief.data(), t.old.data(), t.messages.data(),
          t.nodeProd.data(), t.work.data(), damping);
    return {};
  }
  const orvel::Marginals out{t.nodeBel.data(), t.edgeBel.data(), logZ};
  if (weights == nullptr)
    return loopySumProduct(view(m), maxIter, damping, out, t.scratch(), cancel, threads);
  return treeReweightedSumProduct(view(m), weights, maxIter, damping, out, t.scratch(), cancel,
                                  threads);
}

struct SumProduct {
  static RunReport call(const Model& m, std::int32_t maxIter, Kernel kernel, Scratch& t,
                          const Cancel& cancel, ThreadUse threads) {
    return sumProductCall(m, maxIter, kernel, t, cancel, threads, nullptr, 0);
  }
};

struct TreeReweightedSum {
  static RunReport call(const Model& m, std::int32_t maxIter, Kernel kernel, Scratch& t,
                          const Cancel& cancel, ThreadUse threads) {
    return sumProductCall(m, maxIter, kernel, t, cancel, threads, m.weights.data(), 0);
  }
};

// Both sum-product kernels damped by 0.375.
template <bool treeReweighted>
struct DampedSum {
  static RunReport call(const Model& m, std::int32_t maxIter, Kernel kernel, Scratch& t,
                          const Cancel& cancel, ThreadUse threads) {
    return sumProductCall(m, maxIter, kernel, t, cancel, threads,
                          treeReweighted ? m.weights.data() : nullptr, 0.375);
  }
};

// One call with fresh scratch; the message table is kept so that tests can
// see the stop rule.
template <class Decoder>
Decoded run(const Model& m, std::int32_t maxIter, Kernel kernel = Kernel::optimised,
            const Cancel& cancel = {}, ThreadUse threads = {}) {
  Scratch t(m);
  // The kernels take their message tables and belief products as they find
  // them: filled with NaN here, so that an entry read before it is written
  // shows.
  if (kernel == Kernel::optimised) {
    std::fill(t.belief.begin(), t.belief.end() - 1, std::numeric_limits<double>::quiet_NaN());
    std::fill(t.old.begin(), t.old.end() - 1, std::numeric_limits<double>::quiet_NaN());
    std::fill(t.messages.begin(), t.messages.end() - 1, std::numeric_limits<double>::quiet_NaN());
  }
  const RunReport report = Decoder::call(m, maxIter, kernel, t, cancel, threads);
  return {t.nodeBel, t.messages, report, t.edgeBel};
}

template <class Decoder>
class MessagePassing : public ::testing::Test {};
using Decoders = ::testing::Types<Loopy, TreeReweighted, SumProduct, TreeReweightedSum,
                                  DampedSum<false>, DampedSum<true>>;
TYPED_TEST_SUITE(MessagePassing, Decoders);

// The kernel against the plain transcription, bit for bit, on the beliefs
// and on the final message table.
TYPED_TEST(MessagePassing, BitIdenticalToTranscription) {
  // Senders of 6 or more states take the tree-reweighted decoder's bounded
  // maximisation; edgeScale 1e-150 makes its bound too small to use on most
  // edges. Messages of more than 64 states are formed in place, groups of
  // more than 32 edges have their columns looked up differently.
  struct Case {
    const char* what;
    std::int32_t nNodes, maxState, nEdges;
    double zeros, nans;
    bool uniform = false;  // every node with maxState states: the compiled counts
    double infs = 0, edgeScale = 1;
    bool potts = false;  // edge potentials 1 off the diagonal
    bool tiny = false;   // potentials log-uniform in [1e-300, 1]
    bool negativeZeros = false;  // every zero potential -0
  };
  const std::vector<Case> cases{
      {"mixed states", 12, 3, 20, 0, 0},
      {"denser, five states", 30, 5, 60, 0, 0},
      {"zeros", 25, 2, 40, 0.1, 0},
      {"zeros and NaNs", 20, 4, 35, 0.05, 0.02},
      {"sixteen states", 8, 16, 14, 0, 0},
      {"one state", 40, 1, 50, 0, 0},
      {"no edges", 6, 7, 0, 0, 0},
      {"many zeros and NaNs", 3, 3, 4, 0.3, 0.1},
      {"twelve states, infinities", 15, 12, 30, 0.1, 0.05, false, 0.02},
      {"tiny edge potentials", 12, 9, 24, 0, 0, false, 0, 1e-150},
      {"equal states, two", 30, 2, 70, 0, 0, true},
      {"equal states, three", 20, 3, 40, 0, 0, true},
      {"equal states, four, infinities", 16, 4, 30, 0.1, 0, true, 0.02},
      {"equal states, five", 30, 5, 70, 0.02, 0, true},
      {"equal states, six", 10, 6, 20, 0, 0, true},
      {"equal states, eight", 12, 8, 25, 0.02, 0, true},
      {"equal states, sixteen", 12, 16, 25, 0, 0, true},
      {"equal states, four, Potts", 20, 4, 40, 0, 0, true, 0, 1, true},
      {"eight states, Potts", 15, 8, 30, 0.05, 0.02, false, 0, 1, true},
      {"up to seventy states", 6, 70, 10, 0, 0},
      {"degrees near forty", 5, 3, 60, 0.02, 0},
      {"degrees near forty, equal states", 5, 3, 60, 0, 0, true},
      {"potentials down to 1e-300", 20, 4, 40, 0, 0, false, 0, 1, false, true},
      {"potentials down to 1e-300, equal states", 20, 3, 40, 0.05, 0, true, 0, 1, false, true},
      {"signed zeros, five states", 20, 5, 40, 0.3, 0.02, true, 0, 1, false, false, true},
      {"signed zeros, mixed states", 20, 11, 40, 0.3, 0, false, 0, 1, false, false, true},
  };
  // Both ways of forming messages (in vectors where the CPU has them, and
  // the scalar code) against the transcription.
  for (const bool wide : {true, false}) {
    messages::allowWideMessages(wide);
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
      for (int rep = 0; rep < 3; ++rep, ++seed) {
        Model m = randomModel(seed, c.nNodes, c.maxState, c.nEdges, {c.zeros, c.nans, c.infs},
                              c.uniform);
        if (c.tiny) m = spread(m);
        if (c.potts) {
          const Index S = m.maxState;
          for (Index i = 0; i < Index{m.nEdges} * S * S; ++i)
            if (i % S != (i / S) % S) m.edgePot[i] = 1;
        }
        for (double& p : m.edgePot) p *= c.edgeScale;
        if (c.negativeZeros) {
          for (double& p : m.nodePot) p = p == 0 ? -0.0 : p;
          for (double& p : m.edgePot) p = p == 0 ? -0.0 : p;
        }
        for (const std::int32_t maxIter : {-1, 0, 1, 2, 3, 200}) {
          const Decoded kernel = run<TypeParam>(m, maxIter);
          const Decoded oracle = run<TypeParam>(m, maxIter, Kernel::transcription);
          EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel))
              << c.what << ", seed " << seed << ", maxIter " << maxIter << ", wide " << wide;
          EXPECT_TRUE(sameBits(kernel.messages, oracle.messages))
              << c.what << " (messages), seed " << seed << ", maxIter " << maxIter << ", wide "
              << wide;
          EXPECT_TRUE(sameBits(kernel.edgeBel, oracle.edgeBel))
              << c.what << " (edge beliefs, logZ), seed " << seed << ", maxIter " << maxIter
              << ", wide " << wide;
        }
      }
    }
  }
  messages::allowWideMessages(true);
  for (const std::int32_t S : {2, 3, 4, 5, 8, 16}) {
    const Model m = usualGrid(S, 6, 7, S);
    for (const std::int32_t maxIter : {1, 4, 1000}) {
      const Decoded kernel = run<TypeParam>(m, maxIter);
      const Decoded oracle = run<TypeParam>(m, maxIter, Kernel::transcription);
      EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel)) << "grid, S " << S << ", maxIter " << maxIter;
      EXPECT_TRUE(sameBits(kernel.messages, oracle.messages)) << "grid, S " << S;
      EXPECT_TRUE(sameBits(kernel.edgeBel, oracle.edgeBel)) << "grid, S " << S;
    }
  }
}

// Without edges, or without sweeps, every belief is the normalised potential
// row (up to rounding: a uniform factor raised to a weight cancels), and the
// entries beyond a node's states are 0.
TYPED_TEST(MessagePassing, NoEdgesOrNoSweepsGivePotentials) {
  const Model alone = randomModel(9, 6, 4, 0), joined = randomModel(9, 6, 4, 8);
  for (const Model* m : {&alone, &joined}) {
    for (const std::int32_t maxIter : {-3, 0, 1, 10}) {
      if (m->nEdges > 0 && maxIter > 0) continue;
      const Reals bel = run<TypeParam>(*m, maxIter).nodeBel;
      // The sum-product forms take each self-loop's diagonal into its node.
      Reals row = m->nodePot;
      constexpr bool sumForm =
          !std::is_same_v<TypeParam, Loopy> && !std::is_same_v<TypeParam, TreeReweighted>;
      for (Index e = 0; sumForm && e < m->nEdges; ++e) {
        const Index n = m->edgeEnds[e] - 1, S = m->maxState;
        if (n != m->edgeEnds[e + m->nEdges] - 1) continue;
        for (Index s = 0; s < m->nStates[n]; ++s) row[at(n, s, 6)] *= m->edgePot[at(s, s, e, S, S)];
      }
      for (Index n = 0; n < m->nNodes; ++n) {
        double sum = 0;
        for (Index s = 0; s < m->nStates[n]; ++s) sum += row[at(n, s, 6)];
        for (Index s = 0; s < m->maxState; ++s) {
          const Index i = at(n, s, 6);
          if (s < m->nStates[n])
            EXPECT_NEAR(bel[i], row[i] / sum, 1e-15) << "maxIter " << maxIter;
          else
            EXPECT_EQ(bel[i], 0.0);
        }
      }
    }
  }
}

// The stop rule seen from outside: the change of sweep k is the summed
// absolute difference of the tables after k and after k - 1 sweeps (all zero
// before the first); a long run ends with the table of the first sweep whose
// change is below the tolerance, and reports that many sweeps, converged.
// A run cut short by maxIter reports maxIter sweeps, not converged. A single
// edge of weight below 1 needs more than the two sweeps of weight 1.
TYPED_TEST(MessagePassing, StopsAtFirstSweepBelowTolerance) {
  Model oneEdge = randomModel(3, 2, 3, 0, {}, true);
  oneEdge.edgeEnds = {1, 2};
  index(oneEdge);
  oneEdge.edgePot = {0.9, 0.2, 0.1, 0.3, 0.8, 0.4, 0.2, 0.5, 0.7};
  oneEdge.weights = {0.5};
  std::vector<Model> models;
  for (std::uint32_t seed = 20; seed < 24; ++seed) models.push_back(randomModel(seed, 10, 3, 24));
  models.push_back(oneEdge);
  for (const Model& m : models) {
    Reals before(Index{m.maxState} * 2 * m.nEdges + 1, 0.0);
    std::int32_t stop = 0;
    for (std::int32_t k = 1; k <= 500 && stop == 0; ++k) {
      const Reals after = run<TypeParam>(m, k).messages;
      double change = 0;
      for (Index s = 0; s < m.maxState; ++s)
        for (Index c = 0; c < 2 * m.nEdges; ++c)
          change += absDiff(after[at(s, c, m.maxState)], before[at(s, c, m.maxState)]);
      if (change < messages::convergenceTolerance) stop = k;
      before = after;
    }
    if (m.nEdges == 1 && (std::is_same_v<TypeParam, Loopy> || std::is_same_v<TypeParam, SumProduct>)) {
      EXPECT_EQ(stop, 2) << "one edge: the second sweep repeats the first";
      continue;
    }
    ASSERT_GT(stop, 2) << m.nEdges << " edges: converges too soon to show the rule";
    const Decoded done = run<TypeParam>(m, 1000), atStop = run<TypeParam>(m, stop);
    const Decoded early = run<TypeParam>(m, stop - 1);
    EXPECT_TRUE(sameBits(done.messages, atStop.messages));
    EXPECT_FALSE(sameBits(early.messages, atStop.messages));
    EXPECT_EQ(done.report.iterations, stop);
    EXPECT_TRUE(done.report.converged);
    EXPECT_EQ(atStop.report.iterations, stop);
    EXPECT_TRUE(atStop.report.converged);
    EXPECT_EQ(early.report.iterations, stop - 1);
    EXPECT_FALSE(early.report.converged);
    EXPECT_FALSE(done.report.cancelled || atStop.report.cancelled || early.report.cancelled);
  }
  // No sweep, and no edges: the first sweep measures no change.
  const Decoded none = run<TypeParam>(models[0], 0);
  EXPECT_EQ(none.report.iterations, 0);
  EXPECT_FALSE(none.report.converged);
  const Decoded alone = run<TypeParam>(randomModel(4, 5, 3, 0), 10);
  EXPECT_EQ(alone.report.iterations, 1);
  EXPECT_TRUE(alone.report.converged);
}

// A Cancel is asked before every sweep; once it says stop, no further sweep
// runs, the report says so, and the beliefs are those of the sweeps run.
TYPED_TEST(MessagePassing, CancelStopsBetweenSweeps) {
  const Model m = usualGrid(11, 5, 6, 4);
  struct Countdown {
    int polls = 0, stopAt = 0;
  };
  for (const int stopAt : {1, 2, 5}) {
    Countdown c{0, stopAt};
    const Cancel cancel{[](void* p) {
                          auto* c = static_cast<Countdown*>(p);
                          return ++c->polls >= c->stopAt;
                        },
                        &c};
    const Decoded cut = run<TypeParam>(m, 1000, Kernel::optimised, cancel);
    EXPECT_EQ(c.polls, stopAt);
    EXPECT_TRUE(cut.report.cancelled);
    EXPECT_FALSE(cut.report.converged);
    EXPECT_EQ(cut.report.iterations, stopAt - 1);
    const Decoded plain = run<TypeParam>(m, stopAt - 1);
    EXPECT_TRUE(sameBits(cut.nodeBel, plain.nodeBel)) << "stop at poll " << stopAt;
    EXPECT_TRUE(sameBits(cut.messages, plain.messages));
  }
}

// On a team of threads, the same bits as on one, for every count: beliefs,
// final table and report. The team is forced (ThreadUse::always) so that
// every level is shared, down to models of a few nodes; the grid of 120x120
// also runs as the kernel plans it (levels too small to share go to one
// thread). A team smaller than its plan (8 threads planned on 3 members is
// what a refused thread leaves) is covered by the counts that do not divide
// the levels evenly.
TYPED_TEST(MessagePassing, SameBitsOnEveryThreadCount) {
  struct Case {
    const char* what;
    Model m;
  };
  std::vector<Case> cases{
      {"mixed states, self-loops, parallel edges, isolated nodes", randomModel(31, 200, 4, 500)},
      {"zeros and NaNs", randomModel(32, 150, 3, 400, {0.08, 0.03})},
      {"equal states, five", randomModel(33, 300, 5, 900, {0.01}, true)},
      {"seventy states", randomModel(34, 12, 70, 20)},
      {"degrees near forty", randomModel(35, 6, 3, 90, {0.02})},
      {"twelve states, infinities", randomModel(36, 60, 12, 150, {0.05, 0.02, 0.02})},
      {"one edge", randomModel(37, 2, 3, 1)},
      {"grid, two states", gridModel(38, 9, 13, 2)},
      {"grid, sixteen states", gridModel(39, 7, 8, 16)},
  };
  for (Case& c : cases) {
    for (const std::int32_t maxIter : {0, 1, 3, 100}) {
      const Decoded one = run<TypeParam>(c.m, maxIter);
      for (const int count : {1, 2, 3, 8}) {
        const Decoded team = run<TypeParam>(c.m, maxIter, Kernel::optimised, {}, {count, true});
        EXPECT_TRUE(sameBits(team.nodeBel, one.nodeBel)) << c.what << ", " << count << " threads";
        EXPECT_TRUE(sameBits(team.messages, one.messages)) << c.what << ", " << count << " threads";
        EXPECT_TRUE(sameBits(team.edgeBel, one.edgeBel)) << c.what << ", " << count << " threads";
        EXPECT_EQ(team.report.iterations, one.report.iterations) << c.what << ", " << count << " threads";
        EXPECT_EQ(team.report.converged, one.report.converged) << c.what;
      }
    }
  }
  const Model big = gridModel(40, 120, 120, 5);
  const Decoded one = run<TypeParam>(big, 4);
  for (const int count : {2, 3, 8}) {
    for (const bool always : {false, true}) {
      const Decoded team = run<TypeParam>(big, 4, Kernel::optimised, {}, {count, always});
      EXPECT_TRUE(sameBits(team.nodeBel, one.nodeBel)) << count << " threads on the grid";
      EXPECT_TRUE(sameBits(team.messages, one.messages)) << count << " threads on the grid";
    }
  }
}

// The loopy decoder alone.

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
      const Reals bel = run<Loopy>(m, t.maxIter).nodeBel;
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
  const Reals one = run<Loopy>(m, 1).nodeBel, two = run<Loopy>(m, 2).nodeBel;
  double gapOne = 0, gapTwo = 0;
  for (Index s = 0; s < m.nStates[0]; ++s) {
    gapOne = std::max(gapOne, std::fabs(one[3 * s] - exact[3 * s]));
    gapTwo = std::max(gapTwo, std::fabs(two[3 * s] - exact[3 * s]));
  }
  EXPECT_GT(gapOne, 1e-6);
  EXPECT_LT(gapTwo, 1e-12);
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
    return sameBits(run<Loopy>(c, maxIter, Kernel::transcription).messages, run<Loopy>(c, maxIter + 1, Kernel::transcription).messages);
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
  while (!sameBits(run<Loopy>(below, k, Kernel::transcription).messages, run<Loopy>(below, maxIter, Kernel::transcription).messages)) ++k;
  Reals before = run<Loopy>(below, k - 1, Kernel::transcription).messages, after = run<Loopy>(below, k, Kernel::transcription).messages;
  const double change =
      reference::messageChange(below.maxState, below.nEdges, after.data(), before.data());
  ASSERT_LT(change, messages::convergenceTolerance);
  for (const double power : {lo, hi}) {
    for (const auto [lone, wide] : {std::pair{30000, 0}, std::pair{850, 70}}) {
      const Model c = padded(withPower(power), lone, wide);
      ASSERT_EQ(messages::decide(change, Index{c.maxState} * 2 * c.nEdges),
                messages::Verdict::undecided)
          << "the fixture must sit on the tolerance; change " << change;
      const Decoded oracle = run<Loopy>(c, maxIter, Kernel::transcription);
      for (const ThreadUse threads : {ThreadUse{1}, ThreadUse{3, true}}) {
        const Decoded kernel = run<Loopy>(c, maxIter, Kernel::optimised, {}, threads);
        EXPECT_TRUE(sameBits(kernel.messages, oracle.messages))
            << "power " << power << ", wide " << wide << ", " << threads.count << " threads";
        EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel))
            << "power " << power << ", wide " << wide << ", " << threads.count << " threads";
      }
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
  const Reals bel = run<Loopy>(m, 1).nodeBel;
  EXPECT_DOUBLE_EQ(bel[at(0, 0, 2)], 0.2 / 0.7);
  EXPECT_DOUBLE_EQ(bel[at(0, 1, 2)], 0.5 / 0.7);
  EXPECT_TRUE(std::isnan(bel[at(1, 0, 2)]));
  EXPECT_TRUE(std::isnan(bel[at(1, 1, 2)]));
}

// The tree-reweighted decoder alone.

// A change within rounding errors of the tolerance, end to end. One edge of
// weight 0.3 with a Potts potential (1 on the diagonal, p off it) changes its
// messages at every sweep, the more the farther p is from 1; p is bisected
// until the third sweep's change, summed as specified, lies just below the
// tolerance (the run stops after three sweeps) or just above it (a fourth
// sweep runs and changes the messages). The third sweep, not the second, so
// that the kernel must make the table before the sweep again from more than
// the start. 30000 lone edges of weight 1, whose messages stop changing after
// the first sweep, widen the rounding margin of the kernel's own sum without
// changing the specified one. On both sides the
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
    Reals before = run<TreeReweighted>(m, sweep - 1, Kernel::transcription).messages;
    const Reals after = run<TreeReweighted>(m, sweep, Kernel::transcription).messages;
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
    const Decoded oracle = run<TreeReweighted>(m, 50, Kernel::transcription);
    // Below, the run ends after three sweeps; above, the fourth changes the
    // messages, so a wrong decision shows.
    EXPECT_EQ(sameBits(oracle.messages, run<TreeReweighted>(m, 3, Kernel::transcription).messages), p == lo);
    for (const ThreadUse threads : {ThreadUse{1}, ThreadUse{3, true}}) {
      const Decoded kernel = run<TreeReweighted>(m, 50, Kernel::optimised, {}, threads);
      EXPECT_TRUE(sameBits(kernel.messages, oracle.messages)) << "p " << p << ", " << threads.count << " threads";
      EXPECT_TRUE(sameBits(kernel.nodeBel, oracle.nodeBel)) << "p " << p << ", " << threads.count << " threads";
    }
  }
}

TEST(TreeReweighted, WeightsOneEqualLoopyExactly) {
  for (std::uint32_t seed = 50; seed < 56; ++seed) {
    Model m = randomModel(seed, 20, 4, 40, {0.05, 0.01});
    m.weights.assign(m.nEdges, 1.0);
    for (const std::int32_t maxIter : {1, 5, 100}) {
      const Reals loopy = run<Loopy>(m, maxIter, Kernel::transcription).nodeBel;
      EXPECT_TRUE(sameBits(run<TreeReweighted>(m, maxIter).nodeBel, loopy))
          << "seed " << seed << ", maxIter " << maxIter;
      EXPECT_TRUE(sameBits(run<TreeReweighted>(m, maxIter, Kernel::transcription).nodeBel, loopy))
          << "transcription, seed " << seed << ", maxIter " << maxIter;
    }
  }
}

// Loopy sum-product alone.

// Node and edge marginals and log Z by enumerating every labelling.
struct Exact {
  Reals nodeBel, edgeBel;
  double logZ = 0;
};
Exact enumerate(const Model& m) {
  const Index N = m.nNodes, S = m.maxState;
  Exact x{Reals(N * S, 0.0), Reals(S * S * m.nEdges, 0.0)};
  Ints y(N, 0);
  double Z = 0;
  for (;;) {
    double p = 1;
    for (Index n = 0; n < N; ++n) p *= m.nodePot[n + N * y[n]];
    for (Index e = 0; e < m.nEdges; ++e) {
      const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
      p *= m.edgePot[y[a] + S * (y[b] + S * e)];
    }
    Z += p;
    for (Index n = 0; n < N; ++n) x.nodeBel[n + N * y[n]] += p;
    for (Index e = 0; e < m.nEdges; ++e) {
      const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
      x.edgeBel[y[a] + S * (y[b] + S * e)] += p;
    }
    Index n = 0;
    while (n < N && ++y[n] == m.nStates[n]) y[n++] = 0;
    if (n == N) break;
  }
  for (double& v : x.nodeBel) v /= Z;
  for (double& v : x.edgeBel) v /= Z;
  x.logZ = std::log(Z);
  return x;
}

// The edge beliefs and log Z of a sum-product run.
struct Marginals {
  Reals nodeBel, edgeBel;
  double logZ;
  RunReport report;
};
template <class Decoder = SumProduct>
Marginals marginals(const Model& m, std::int32_t maxIter) {
  Decoded d = run<Decoder>(m, maxIter);
  const double logZ = d.edgeBel.back();
  d.edgeBel.pop_back();
  return {d.nodeBel, d.edgeBel, logZ, d.report};
}

// On trees and forests, self-loops or not, the marginals and log Z are exact
// once converged, for loopy sum-product and for the tree-reweighted form at
// its only valid weights there (1); a self-loop's edge belief is the diagonal
// of its node's belief; entries beyond a node's states stay exactly 0.
template <class Decoder>
void expectExactOnTrees() {
  struct Tree {
    const char* what;
    Ints first, second;
    std::int32_t nNodes;
  };
  const std::vector<Tree> trees{
      {"one edge", {1}, {2}, 2},
      {"chain of four, mixed orientation", {1, 3, 3}, {2, 2, 4}, 4},
      {"star", {3, 3, 3, 1}, {1, 2, 4, 5}, 5},
      {"forest and an isolated node", {1, 2, 4, 6}, {2, 3, 5, 7}, 8},
      {"one node, one self-loop", {1}, {1}, 1},
      {"chain, two self-loops on its middle node", {1, 2, 2, 2, 3}, {1, 2, 3, 2, 3}, 3},
      {"forest with self-loops, an isolated looped node", {3, 1, 3, 4, 5}, {3, 2, 4, 4, 5}, 5},
  };
  for (const Tree& t : trees) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      Model m = treeModel(seed, t.first, t.second, t.nNodes);
      m.weights.assign(m.nEdges, 1.0);
      const Exact x = enumerate(m);
      const Marginals got = marginals<Decoder>(m, 100);
      EXPECT_TRUE(got.report.converged) << t.what;
      for (Index n = 0; n < m.nNodes; ++n)
        for (Index s = 0; s < m.maxState; ++s) {
          const Index i = at(n, s, m.nNodes);
          if (s < m.nStates[n])
            EXPECT_NEAR(got.nodeBel[i], x.nodeBel[i], 1e-12) << t.what << ", node " << n + 1;
          else
            EXPECT_EQ(got.nodeBel[i], 0.0) << t.what;
        }
      for (Index e = 0; e < m.nEdges; ++e) {
        const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
        for (Index s2 = 0; s2 < m.maxState; ++s2)
          for (Index s1 = 0; s1 < m.maxState; ++s1) {
            const Index i = at(s1, s2, e, m.maxState, m.maxState);
            if (s1 < m.nStates[a] && s2 < m.nStates[b])
              EXPECT_NEAR(got.edgeBel[i], x.edgeBel[i], 1e-12) << t.what << ", edge " << e + 1;
            else
              EXPECT_EQ(got.edgeBel[i], 0.0) << t.what;
          }
      }
      EXPECT_NEAR(got.logZ, x.logZ, 1e-12 * std::max(1.0, std::fabs(x.logZ))) << t.what;
    }
  }
}
TEST(SumProduct, ExactOnTreesAndForests) { expectExactOnTrees<SumProduct>(); }
TEST(TreeReweightedSum, ExactOnTreesAndForests) { expectExactOnTrees<TreeReweightedSum>(); }

// On loopy graphs the converged beliefs are a fixed point of the
// belief-propagation equations: one more sweep from the final messages
// changes them by less than the tolerance, and every edge belief sums, over
// either end, to that end's node belief. Log Z is only an approximation
// there: shown, compared loosely.
TEST(SumProduct, LoopyFixedPointIsConsistent) {
  for (const std::int32_t S : {2, 3, 5}) {
    Model m = usualGrid(30 + S, 3, 3, S);
    for (double& p : m.edgePot) p = 0.5 + p;  // a weak coupling: BP converges
    const Marginals got = marginals(m, 1000);
    ASSERT_TRUE(got.report.converged) << "S " << S;
    const Marginals more = marginals(m, got.report.iterations + 1);
    EXPECT_EQ(more.report.iterations, got.report.iterations);  // the stop rule held at that sweep
    for (Index e = 0; e < m.nEdges; ++e) {
      const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + m.nEdges] - 1;
      for (Index s1 = 0; s1 < S; ++s1) {
        double row = 0;
        for (Index s2 = 0; s2 < S; ++s2) row += got.edgeBel[at(s1, s2, e, S, S)];
        EXPECT_NEAR(row, got.nodeBel[at(a, s1, m.nNodes)], 1e-4) << "S " << S << ", edge " << e;
      }
      for (Index s2 = 0; s2 < S; ++s2) {
        double column = 0;
        for (Index s1 = 0; s1 < S; ++s1) column += got.edgeBel[at(s1, s2, e, S, S)];
        EXPECT_NEAR(column, got.nodeBel[at(b, s2, m.nNodes)], 1e-4) << "S " << S << ", edge " << e;
      }
    }
    const Exact x = enumerate(m);
    std::printf("3x3 grid, S=%d: Bethe log Z %.6f, exact %.6f\n", S, got.logZ, x.logZ);
    EXPECT_NEAR(got.logZ, x.logZ, 0.05 * std::fabs(x.logZ));
  }
}

// Scaling a node's potential row or an edge's table by c leaves every belief
// as it was, to rounding, and moves log Z by log c.
TEST(SumProduct, InvariantToScalingAPotentialTable) {
  const Model m = treeModel(5, {1, 2, 2}, {2, 3, 4}, 4);
  const Marginals base = marginals(m, 100);
  for (const double c : {1e-200, 0.125, 3.0, 1e150}) {
    for (const bool edge : {false, true}) {
      Model scaled = m;
      if (edge) {
        for (Index i = 0; i < Index{m.maxState} * m.maxState; ++i) scaled.edgePot[i + Index{m.maxState} * m.maxState] *= c;
      } else {
        for (Index s = 0; s < m.maxState; ++s) scaled.nodePot[at(2, s, m.nNodes)] *= c;
      }
      const Marginals got = marginals(scaled, 100);
      for (std::size_t i = 0; i < base.nodeBel.size(); ++i)
        EXPECT_NEAR(got.nodeBel[i], base.nodeBel[i], 1e-13) << "c " << c;
      for (std::size_t i = 0; i < base.edgeBel.size(); ++i)
        if (!std::isnan(base.edgeBel[i])) EXPECT_NEAR(got.edgeBel[i], base.edgeBel[i], 1e-13) << "c " << c;
      EXPECT_NEAR(got.logZ, base.logZ + std::log(c), 1e-10 * std::max(1.0, std::fabs(std::log(c))))
          << "c " << c << (edge ? ", edge" : ", node");
    }
  }
}

// Potentials anywhere in 1e-300..1: every product in the probability domain
// would underflow, the rescaled ones do not. Every belief is a number, every
// node's and edge's beliefs sum to 1, log Z is finite; on a tree they are
// exact.
TEST(SumProduct, NoNaNFromUnderflow) {
  const Model tree = spread(treeModel(4, {1, 2, 3, 3}, {2, 3, 4, 5}, 5));
  const std::vector<Model> models{spread(gridModel(3, 8, 8, 4)), spread(randomModel(8, 40, 5, 80)),
                                  tree};
  for (const Model& m : models) {
    const Marginals got = marginals(m, 200);
    for (Index n = 0; n < m.nNodes; ++n) {
      double sum = 0;
      for (Index s = 0; s < m.nStates[n]; ++s) {
        ASSERT_FALSE(std::isnan(got.nodeBel[at(n, s, m.nNodes)])) << "node " << n + 1 << " of " << m.nNodes << ", sweeps " << got.report.iterations;
        sum += got.nodeBel[at(n, s, m.nNodes)];
      }
      EXPECT_NEAR(sum, 1, 1e-12);
    }
    for (Index e = 0; e < m.nEdges; ++e) {
      double sum = 0;
      for (Index s2 = 0; s2 < m.nStates[m.edgeEnds[e + m.nEdges] - 1]; ++s2)
        for (Index s1 = 0; s1 < m.nStates[m.edgeEnds[e] - 1]; ++s1) {
          const double b = got.edgeBel[at(s1, s2, e, m.maxState, m.maxState)];
          ASSERT_FALSE(std::isnan(b)) << "edge " << e + 1;
          sum += b;
        }
      EXPECT_NEAR(sum, 1, 1e-12);
    }
    EXPECT_TRUE(std::isfinite(got.logZ));
  }
  EXPECT_TRUE(marginals(tree, 200).report.converged);
}

// Tree-reweighted sum-product alone.

// With every weight 1 it is loopy sum-product, bit for bit, on any graph:
// beliefs, edge beliefs, log Z, messages and report, undamped and damped.
TEST(TreeReweightedSum, WeightsOneEqualLoopyExactly) {
  std::vector<Model> models;
  for (std::uint32_t seed = 50; seed < 54; ++seed)
    models.push_back(randomModel(seed, 20, 4, 45, {0.03, 0.01}));
  models.push_back(randomModel(54, 30, 5, 70, {}, true));
  models.push_back(gridModel(55, 6, 6, 3));
  for (Model& m : models) {
    m.weights.assign(m.nEdges, 1.0);
    for (const std::int32_t maxIter : {1, 5, 300}) {
      const Decoded loopy = run<SumProduct>(m, maxIter), weighted = run<TreeReweightedSum>(m, maxIter);
      EXPECT_TRUE(sameBits(weighted.nodeBel, loopy.nodeBel)) << "maxIter " << maxIter;
      EXPECT_TRUE(sameBits(weighted.edgeBel, loopy.edgeBel)) << "maxIter " << maxIter;
      EXPECT_TRUE(sameBits(weighted.messages, loopy.messages)) << "maxIter " << maxIter;
      EXPECT_EQ(weighted.report.iterations, loopy.report.iterations);
      EXPECT_TRUE(sameBits(run<DampedSum<true>>(m, maxIter).edgeBel,
                           run<DampedSum<false>>(m, maxIter).edgeBel));
    }
  }
}

// Small loopy graphs with weights that are the edge appearance probabilities
// of a distribution over spanning trees (uniform over the trees of a cycle or
// of the complete graph; (nNodes - 1) / nEdges, which lies in the spanning
// tree polytope, on a 3x3 grid): the converged log Z is at least the exact
// one, and the beliefs are consistent (each edge belief sums to its ends'
// node beliefs). Strong couplings too, where the Bethe estimate falls below.
TEST(TreeReweightedSum, UpperBoundOnLogZ) {
  struct Graph {
    const char* what;
    Ints first, second;
    std::int32_t nNodes;
    double weight;
  };
  const std::vector<Graph> graphs{
      {"cycle of five", {1, 2, 3, 4, 5}, {2, 3, 4, 5, 1}, 5, 4.0 / 5},
      {"complete graph on four", {1, 1, 1, 2, 2, 3}, {2, 3, 4, 3, 4, 4}, 4, 0.5},
      {"3x3 grid", {1, 2, 4, 5, 7, 8, 1, 2, 3, 4, 5, 6}, {2, 3, 5, 6, 8, 9, 4, 5, 6, 7, 8, 9}, 9,
       8.0 / 12},
  };
  int betheBelow = 0;
  for (const Graph& gr : graphs) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      for (const double coupling : {1.0, 3.0}) {
        Model m = treeModel(seed, gr.first, gr.second, gr.nNodes);
        for (double& p : m.edgePot)
          if (!std::isnan(p)) p = std::pow(p, coupling);
        m.weights.assign(m.nEdges, gr.weight);
        const Exact x = enumerate(m);
        const Marginals got = marginals<TreeReweightedSum>(m, 2000);
        ASSERT_TRUE(got.report.converged) << gr.what << ", seed " << seed;
        EXPECT_GE(got.logZ, x.logZ - 1e-12) << gr.what << ", seed " << seed << ", coupling " << coupling;
        for (Index e = 0; e < m.nEdges; ++e) {
          const Index a = m.edgeEnds[e] - 1, S = m.maxState;
          for (Index s1 = 0; s1 < m.nStates[a]; ++s1) {
            double row = 0;
            for (Index s2 = 0; s2 < m.nStates[m.edgeEnds[e + m.nEdges] - 1]; ++s2)
              row += got.edgeBel[at(s1, s2, e, S, S)];
            EXPECT_NEAR(row, got.nodeBel[at(a, s1, m.nNodes)], 1e-4) << gr.what << ", edge " << e + 1;
          }
        }
        const Marginals bethe = marginals<SumProduct>(m, 2000);
        betheBelow += bethe.report.converged && bethe.logZ < x.logZ;
      }
    }
  }
  EXPECT_GT(betheBelow, 0) << "no case where the bound is needed";
}

// Damping keeps the fixed points: on a tree the damped sweeps end at the exact
// marginals too (in more sweeps). On a strongly frustrated cycle where the
// undamped sweeps do not settle, damped ones do.
TEST(SumProduct, DampingKeepsFixedPointsAndSettles) {
  Model tree = treeModel(7, {1, 2, 2, 4}, {2, 3, 4, 5}, 5);
  tree.weights.assign(tree.nEdges, 1.0);
  const Exact x = enumerate(tree);
  const Decoded plain = run<SumProduct>(tree, 1000), damped = run<DampedSum<false>>(tree, 1000);
  const Decoded dampedWeighted = run<DampedSum<true>>(tree, 1000);
  ASSERT_TRUE(damped.report.converged && dampedWeighted.report.converged);
  EXPECT_GT(damped.report.iterations, plain.report.iterations);
  for (Index i = 0; i < Index{tree.nNodes} * tree.maxState; ++i) {
    if (std::isnan(x.nodeBel[i]) || x.nodeBel[i] == 0) continue;
    EXPECT_NEAR(damped.nodeBel[i], x.nodeBel[i], 1e-4);
    EXPECT_NEAR(dampedWeighted.nodeBel[i], x.nodeBel[i], 1e-4);
  }

  // Three nodes, two states, every edge strongly repulsive and the fields
  // pulling the other way.
  Model cycle = randomModel(1, 3, 2, 0, {}, true);
  cycle.edgeEnds = {1, 2, 3, 2, 3, 1};
  index(cycle);
  cycle.nodePot = {0.9, 0.9, 0.9, 0.1, 0.1, 0.1};
  cycle.edgePot.clear();
  for (int e = 0; e < 3; ++e) cycle.edgePot.insert(cycle.edgePot.end(), {0.001, 1, 1, 0.001});
  cycle.weights.assign(3, 1.0);
  const Decoded wild = run<SumProduct>(cycle, 500), calm = run<DampedSum<false>>(cycle, 500);
  std::printf("frustrated cycle: undamped %d sweeps (converged %d), damped %d (converged %d)\n",
              wild.report.iterations, wild.report.converged, calm.report.iterations, calm.report.converged);
  EXPECT_TRUE(calm.report.converged);
}

// A total near the tolerance cannot be trusted and is redone row by row;
// far from it, the total decides alone.
TEST(SweepChange, NearToleranceUndecided) {
  const double t = messages::convergenceTolerance;
  EXPECT_EQ(messages::decide(t, 6), messages::Verdict::undecided);
  EXPECT_EQ(messages::decide(t * (1 - 1e-15), 6), messages::Verdict::undecided);
  EXPECT_EQ(messages::decide(t * (1 - 1e-9), 6), messages::Verdict::below);
  EXPECT_EQ(messages::decide(t * (1 + 1e-9), 6), messages::Verdict::notBelow);
  EXPECT_EQ(messages::decide(NAN, 6), messages::Verdict::notBelow);
  EXPECT_EQ(messages::decide(INFINITY, 6), messages::Verdict::undecided);
  EXPECT_EQ(messages::decide(0, 0), messages::Verdict::below);
}

// Odd values at chosen places of the tables, read by every part of the
// vector messages: an entry formed on its own (5, 9, 13 states), the last of
// overlapping vectors (7), the turned blocks into the second end and the
// columns into the first. A star of five edges, one odd value or run of
// values per edge: a NaN first candidate (the entry stays NaN) and a NaN
// last one (skipped), both ways; zeros of both signs tying for the largest
// candidate; an infinity before a NaN; a NaN first candidate inside the
// first vector. Vectors, scalar code and transcription agree bit for bit.
TYPED_TEST(MessagePassing, VectorMessagesKeepOddValuesInEveryEntry) {
  for (const std::int32_t S : {5, 7, 9, 13, 16}) {
    Model m;
    m.nNodes = 6;
    m.maxState = S;
    m.nStates.assign(6, S);
    m.nodePot.assign(Index{6} * S, 1.0);
    m.edgeEnds = testing::edgeList({1, 1, 1, 1, 1}, {2, 3, 4, 5, 6});
    index(m);
    m.weights.assign(m.nEdges, 0.5);
    m.edgePot.resize(Index{S} * S * m.nEdges);
    for (std::size_t i = 0; i < m.edgePot.size(); ++i) m.edgePot[i] = 0.5 + 0.01 * double(i % 97);
    const auto pot = [&](Index e, Index a, Index b) -> double& {
      return m.edgePot[Index{S} * S * e + a + Index{S} * b];
    };
    const Index last = S - 1;
    pot(0, 0, last) = NAN;  // into the second end: entry `last` NaN first
    pot(1, last, 0) = NAN;  // into the first end: entry `last` NaN first
    for (Index t = 0; t < S; ++t) {
      pot(2, t, last) = t % 2 == 0 ? -0.0 : 0.0;
      pot(2, last, t) = t % 2 == 0 ? 0.0 : -0.0;
    }
    pot(3, 1, last) = INFINITY;
    pot(3, 2, last) = NAN;
    pot(4, 0, 1) = NAN;
    for (const std::int32_t maxIter : {1, 2}) {
      messages::allowWideMessages(false);
      const Decoded narrow = run<TypeParam>(m, maxIter);
      messages::allowWideMessages(true);
      const Decoded wide = run<TypeParam>(m, maxIter);
      const Decoded oracle = run<TypeParam>(m, maxIter, Kernel::transcription);
      for (const Decoded* d : {&narrow, &wide}) {
        EXPECT_TRUE(sameBits(d->nodeBel, oracle.nodeBel)) << S << " states, maxIter " << maxIter;
        EXPECT_TRUE(sameBits(d->messages, oracle.messages)) << S << " states, maxIter " << maxIter;
        EXPECT_TRUE(sameBits(d->edgeBel, oracle.edgeBel)) << S << " states, maxIter " << maxIter;
      }
    }
  }
}

}  // namespace
}  // namespace orvel
