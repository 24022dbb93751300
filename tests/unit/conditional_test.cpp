#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "kernels/conditional/accumulateLossGradient.h"
#include "kernels/conditional/accumulatePseudoLoss.h"
#include "kernels/conditional/featurePotentials.h"
#include "kernels/graph/buildIncidence.h"
#include "tests/reference/accumulateLossGradientReference.h"
#include "tests/reference/accumulatePseudoLossReference.h"
#include "tests/models/testModels.h"
#include "tests/reference/featurePotentialsReference.h"

namespace orvel {
namespace {

using testing::Ints;
using testing::Reals;
using Model = testing::ConditionalModel;

struct Shape {
  const char* what;
  std::int32_t nNodes;
  std::vector<std::pair<int, int>> edges;  // 1-based ends
  std::int32_t minStates, maxStates, nNodeFeatures, nEdgeFeatures, nInstances, nParams;
};

// Random maps in -1..nParams (so ties and "none" entries abound); entries of
// states that do not exist hold other in-range numbers, so a kernel that read
// them would add visibly wrong terms.
Model randomModel(const Shape& shape, unsigned seed) {
  std::mt19937 rng(seed);
  auto uniformInt = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto uniformReal = [&] { return std::uniform_real_distribution<double>(-1.5, 1.5)(rng); };
  Model m;
  m.nNodes = shape.nNodes;
  m.nEdges = static_cast<std::int32_t>(shape.edges.size());
  m.nInstances = shape.nInstances;
  m.nNodeFeatures = shape.nNodeFeatures;
  m.nEdgeFeatures = shape.nEdgeFeatures;
  m.edgeEnds.resize(2 * shape.edges.size());
  for (std::size_t e = 0; e < shape.edges.size(); ++e) {
    m.edgeEnds[e] = shape.edges[e].first;
    m.edgeEnds[e + shape.edges.size()] = shape.edges[e].second;
  }
  for (int n = 0; n < m.nNodes; ++n) m.nStates.push_back(uniformInt(shape.minStates, shape.maxStates));
  if (m.nNodes > 0) m.nStates[0] = shape.maxStates;
  m.maxState = maxEntry(m.nStates.data(), m.nNodes);
  testing::index(m);

  for (int p = 0; p < shape.nParams; ++p) m.params.push_back(uniformReal());
  const Index S = m.maxState;
  m.nodeMap.resize(m.nNodes * S * m.nNodeFeatures);
  for (auto& p : m.nodeMap) p = uniformInt(-1, shape.nParams);
  m.edgeMap.resize(S * S * m.nEdges * m.nEdgeFeatures);
  for (auto& p : m.edgeMap) p = uniformInt(-1, shape.nParams);
  m.nodeFeatures.resize(Index{m.nInstances} * m.nNodeFeatures * m.nNodes);
  for (auto& x : m.nodeFeatures) x = uniformReal();
  m.edgeFeatures.resize(Index{m.nInstances} * m.nEdgeFeatures * m.nEdges);
  for (auto& x : m.edgeFeatures) x = uniformReal();
  m.Y.resize(Index{m.nInstances} * m.nNodes);
  for (Index t = 0; t < m.nInstances; ++t)
    for (Index n = 0; n < m.nNodes; ++n) m.Y[at(t, n, m.nInstances)] = uniformInt(1, m.nStates[n]);
  return m;
}

struct Potentials {
  Reals nodePot, edgePot;
};

template <class F>
Potentials potentials(const Model& m, const Reals& params, std::int32_t t, F kernel) {
  const Index S = m.maxState;
  Potentials r{Reals(m.nNodes * S), Reals(S * S * m.nEdges)};
  kernel(params.data(), m.nodeFeatures.data(), m.edgeFeatures.data(), m.nodeMap.data(),
         m.edgeMap.data(), m.nStates.data(), m.edgeEnds.data(), m.nNodes, m.nEdges, m.maxState,
         m.nInstances, m.nNodeFeatures, m.nEdgeFeatures, t, r.nodePot.data(), r.edgePot.data());
  return r;
}

Potentials kernelPotentials(const Model& m, const Reals& params, std::int32_t t) {
  return potentials(m, params, t, featurePotentials);
}

template <class F>
void pseudoLoss(const Model& m, const Potentials& pot, std::int32_t t, double& loss, Reals& grad,
                F kernel) {
  Reals condDist(m.maxState > 0 ? m.maxState : 1);
  kernel(&loss, grad.data(), pot.nodePot.data(), pot.edgePot.data(), m.edgeEnds.data(),
         m.V.data(), m.E.data(), m.nStates.data(), m.nodeMap.data(), m.edgeMap.data(),
         m.nodeFeatures.data(), m.edgeFeatures.data(), m.Y.data(), m.nNodes, m.nEdges, m.maxState,
         m.nInstances, m.nNodeFeatures, m.nEdgeFeatures, t, condDist.data());
}

template <class F>
void lossGradient(const Model& m, const Reals& nodeBel, const Reals& edgeBel, std::int32_t t,
                  Reals& grad, F kernel) {
  kernel(grad.data(), nodeBel.data(), edgeBel.data(), m.edgeEnds.data(), m.nStates.data(),
         m.nodeMap.data(), m.edgeMap.data(), m.nodeFeatures.data(), m.edgeFeatures.data(),
         m.Y.data(), m.nNodes, m.nEdges, m.maxState, m.nInstances, m.nNodeFeatures,
         m.nEdgeFeatures, t);
}

bool sameBits(const Reals& x, const Reals& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}
bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Edges of a rows x cols grid: down-going ones first end on top, right-going
// ones in alternating orientation.
std::vector<std::pair<int, int>> gridEdges(int rows, int cols) {
  std::vector<std::pair<int, int>> edges;
  auto id = [rows](int r, int c) { return 1 + r + rows * c; };
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r + 1 < rows; ++r) edges.push_back({id(r, c), id(r + 1, c)});
  for (int c = 0; c + 1 < cols; ++c)
    for (int r = 0; r < rows; ++r)
      edges.push_back((r + c) % 2 ? std::pair{id(r, c + 1), id(r, c)} : std::pair{id(r, c), id(r, c + 1)});
  return edges;
}

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {"grid, mixed state counts", 20, gridEdges(5, 4), 1, 4, 3, 2, 3, 7},
      {"grid, two states, heavy ties", 20, gridEdges(5, 4), 2, 2, 4, 3, 2, 2},
      {"self-loop, repeated edge, isolated node", 5, {{1, 1}, {2, 3}, {3, 2}, {2, 3}, {5, 1}}, 1,
       3, 2, 2, 4, 9},
      {"no edges", 4, {}, 1, 5, 3, 2, 2, 5},
      {"no features", 6, {{1, 2}, {2, 3}, {4, 6}}, 2, 3, 0, 0, 3, 1},
      {"no node features", 6, {{1, 2}, {2, 3}, {4, 6}}, 1, 3, 0, 3, 2, 4},
      {"one-state nodes only", 3, {{1, 2}, {2, 3}}, 1, 1, 2, 2, 2, 3},
      // A node's map entries 4 KB apart: the node walks read them from a
      // staged copy, in blocks of 64 nodes, of 3 nodes, and not at all.
      {"32x32 grid, staged in blocks", 1024, gridEdges(32, 32), 1, 3, 3, 2, 2, 7},
      {"300 node features, blocks of 3 nodes", 7, {{1, 2}, {2, 3}, {5, 7}, {7, 6}}, 1, 2, 300, 2,
       2, 40},
      {"node entries beyond one stage", 2, {{1, 2}}, 2, 3, 700, 1, 2, 50},
  };
  return all;
}

// The optimised kernels against the plain transcriptions, bit for bit, for
// every instance; accumulators start from nonzero values so that adding (not
// overwriting) and untouched entries show.
TEST(Conditional, KernelsMatchTranscriptionBitForBit) {
  for (const Shape& shape : shapes()) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const Model m = randomModel(shape, seed);
      const Index S = m.maxState;
      std::mt19937 rng(seed + 100);
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      Reals nodeBel(m.nNodes * S), edgeBel(S * S * m.nEdges);
      for (auto& x : nodeBel) x = unit(rng);
      for (auto& x : edgeBel) x = unit(rng);
      Reals gradStart(m.params.size() + 2);  // the last two entries no map names
      for (auto& x : gradStart) x = unit(rng);
      for (std::int32_t t = 0; t < m.nInstances; ++t) {
        SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed << ", t " << t);
        const Potentials fast = kernelPotentials(m, m.params, t);
        const Potentials slow = potentials(m, m.params, t, reference::featurePotentials);
        EXPECT_TRUE(sameBits(fast.nodePot, slow.nodePot));
        EXPECT_TRUE(sameBits(fast.edgePot, slow.edgePot));

        double lossFast = 0.25, lossSlow = 0.25;
        Reals gradFast = gradStart, gradSlow = gradStart;
        pseudoLoss(m, fast, t, lossFast, gradFast, accumulatePseudoLoss);
        pseudoLoss(m, slow, t, lossSlow, gradSlow, reference::accumulatePseudoLoss);
        EXPECT_TRUE(sameBits(lossFast, lossSlow)) << lossFast << " vs " << lossSlow;
        EXPECT_TRUE(sameBits(gradFast, gradSlow));

        gradFast = gradStart;
        gradSlow = gradStart;
        lossGradient(m, nodeBel, edgeBel, t, gradFast, accumulateLossGradient);
        lossGradient(m, nodeBel, edgeBel, t, gradSlow, reference::accumulateLossGradient);
        EXPECT_TRUE(sameBits(gradFast, gradSlow));
        EXPECT_TRUE(sameBits(gradFast.back(), gradStart.back()));
      }
    }
  }
}

// Infinite and NaN values of a feature that no entry maps must not leak in:
// an unmapped term is skipped, never multiplied by 0.
TEST(Conditional, UnmappedNonFiniteFeaturesAreSkipped) {
  Model m = randomModel(shapes()[0], 7);
  const Index S = m.maxState;
  for (Index k = 0; k < m.nNodes * S; ++k) m.nodeMap[k] = 0;          // feature 1 of nodes
  for (Index k = 0; k < S * S * m.nEdges; ++k) m.edgeMap[k] = -1;     // feature 1 of edges
  const Potentials finite = kernelPotentials(m, m.params, 1);
  for (Index n = 0; n < m.nNodes; ++n) m.nodeFeatures[at(1, 0, n, m.nInstances, m.nNodeFeatures)] = INFINITY;
  for (Index e = 0; e < m.nEdges; ++e) m.edgeFeatures[at(1, 0, e, m.nInstances, m.nEdgeFeatures)] = NAN;
  const Potentials fast = kernelPotentials(m, m.params, 1);
  EXPECT_TRUE(sameBits(fast.nodePot, finite.nodePot));
  EXPECT_TRUE(sameBits(fast.edgePot, finite.edgePot));
  const Potentials slow = potentials(m, m.params, 1, reference::featurePotentials);
  EXPECT_TRUE(sameBits(slow.nodePot, finite.nodePot));
  EXPECT_TRUE(sameBits(slow.edgePot, finite.edgePot));
}

// A hand-made model: node 1 has 2 of maxState 3 states, node 2 has 3; the
// edge runs from node 1 (first axis) to node 2.
TEST(Conditional, FeaturePotentialsByHand) {
  Model m;
  m.nNodes = 2;
  m.nEdges = 1;
  m.maxState = 3;
  m.nInstances = 2;
  m.nNodeFeatures = 2;
  m.nEdgeFeatures = 1;
  m.edgeEnds = {1, 2};
  m.nStates = {2, 3};
  m.params = {0.5, -2.0, 3.0};
  // nodeMap(n, s, f): feature 1 of node 1 state 1 and feature 2 of node 1
  // state 1 tie on parameter 1; node 1 state 2 uses a negative ("none") entry
  // and parameter 2; node 1 "state 3" holds 3 but does not exist.
  m.nodeMap = {1, 0, 2, 3, 3, 0,    // f = 1: (n1 s1, n2 s1, n1 s2, n2 s2, n1 s3, n2 s3)
               1, 0, -4, 0, 3, 2};  // f = 2
  // edgeMap(s1, s2, 1, 1): parameter 3 on the diagonal, 2 at (2, 3); row 3
  // would be s1 = 3 of a 2-state node and holds numbers that must not be read.
  m.edgeMap = {3, 0, 1, 0, 3, 1, 0, 2, 1};
  m.nodeFeatures = {9, 0.25, 9, 1.0, 9, 2.0, 9, 4.0};  // (t, f, n), instance 2 is read
  m.edgeFeatures = {9, 0.5};
  const Potentials r = kernelPotentials(m, m.params, 1);
  const Reals nodePot{std::exp(0.5 * 0.25 + 0.5 * 1.0), std::exp(0.0),
                      std::exp(-2.0 * 0.25), std::exp(3.0 * 2.0), 0.0, std::exp(-2.0 * 4.0)};
  EXPECT_EQ(r.nodePot, nodePot);
  const Reals edgePot{std::exp(1.5), 1.0, 0.0, 1.0, std::exp(1.5), 0.0, 1.0, std::exp(-1.0), 0.0};
  EXPECT_EQ(r.edgePot, edgePot);

  // Features of the other instance are never read.
  for (Index k = 0; k < 8; k += 2) m.nodeFeatures[k] = NAN;
  m.edgeFeatures[0] = NAN;
  const Potentials again = kernelPotentials(m, m.params, 1);
  EXPECT_EQ(again.nodePot, nodePot);
  EXPECT_EQ(again.edgePot, edgePot);
}

// Independent scores of the model: straight from params and features.
double nodeScore(const Model& m, const Reals& params, Index t, Index n, Index s) {
  double score = 0;
  for (Index f = 0; f < m.nNodeFeatures; ++f) {
    const std::int32_t p = m.nodeMap[m.nodeMapAt(n, s, f)];
    if (p > 0) score += params[p - 1] * m.nodeX(t, f, n);
  }
  return score;
}
double edgeScore(const Model& m, const Reals& params, Index t, Index e, Index s1, Index s2) {
  double score = 0;
  for (Index f = 0; f < m.nEdgeFeatures; ++f) {
    const std::int32_t p = m.edgeMap[m.edgeMapAt(s1, s2, e, f)];
    if (p > 0) score += params[p - 1] * m.edgeX(t, f, e);
  }
  return score;
}
double labelScore(const Model& m, const Reals& params, Index t, const Ints& y) {
  double score = 0;
  for (Index n = 0; n < m.nNodes; ++n) score += nodeScore(m, params, t, n, y[n]);
  for (Index e = 0; e < m.nEdges; ++e) score += edgeScore(m, params, t, e, y[m.a(e)], y[m.b(e)]);
  return score;
}
Ints labels(const Model& m, Index t) {
  Ints y(m.nNodes);
  for (Index n = 0; n < m.nNodes; ++n) y[n] = m.Y[at(t, n, m.nInstances)] - 1;
  return y;
}

// Negative log pseudo-likelihood by brute force: each node's conditional from
// the score of the whole labelling with only that node changed.
double bruteForcePseudoLoss(const Model& m, const Reals& params) {
  double loss = 0;
  for (Index t = 0; t < m.nInstances; ++t) {
    const Ints y = labels(m, t);
    for (Index n = 0; n < m.nNodes; ++n) {
      Ints z = y;
      double Z = 0;
      for (z[n] = 0; z[n] < m.nStates[n]; ++z[n]) Z += std::exp(labelScore(m, params, t, z));
      loss += std::log(Z) - labelScore(m, params, t, y);
    }
  }
  return loss;
}

// Every labelling of a tiny model, in turn.
template <class F>
void forEachLabelling(const Model& m, F visit) {
  Ints z(m.nNodes, 0);
  for (;;) {
    visit(z);
    Index n = 0;
    while (n < m.nNodes && ++z[n] == m.nStates[n]) z[n++] = 0;
    if (n == m.nNodes) return;
  }
}

double exactNegLogLikelihood(const Model& m, const Reals& params) {
  double nll = 0;
  for (Index t = 0; t < m.nInstances; ++t) {
    double Z = 0;
    forEachLabelling(m, [&](const Ints& z) { Z += std::exp(labelScore(m, params, t, z)); });
    nll += std::log(Z) - labelScore(m, params, t, labels(m, t));
  }
  return nll;
}

template <class F>
Reals centralDifferences(const Reals& params, F objective) {
  constexpr double h = 1e-5;
  Reals g(params.size());
  for (std::size_t p = 0; p < params.size(); ++p) {
    Reals up = params, down = params;
    up[p] += h;
    down[p] -= h;
    g[p] = (objective(up) - objective(down)) / (2 * h);
  }
  return g;
}

void expectClose(const Reals& got, const Reals& want, double relative) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 1;
  for (double w : want) scale = std::max(scale, std::abs(w));
  for (std::size_t p = 0; p < got.size(); ++p)
    EXPECT_NEAR(got[p], want[p], relative * scale) << "parameter " << p + 1;
}

// Tiny models with tied parameters, unequal state counts and edges in both
// orientations; no self-loops (a self-loop's pseudo-likelihood term fixes the
// loop's other end at the observed state, unlike the true conditional).
const std::vector<Shape>& tinyShapes() {
  static const std::vector<Shape> all{
      {"chain", 4, {{1, 2}, {3, 2}, {3, 4}}, 2, 3, 2, 2, 3, 5},
      {"cycle with chord", 5, {{1, 2}, {2, 3}, {4, 3}, {4, 5}, {5, 1}, {3, 1}}, 1, 3, 2, 3, 2, 6},
      {"isolated node", 3, {{3, 1}}, 2, 3, 2, 1, 2, 4},
  };
  return all;
}

TEST(Conditional, PseudoLossMatchesBruteForceAndItsGradient) {
  for (const Shape& shape : tinyShapes()) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed);
      const Model m = randomModel(shape, seed);
      auto objective = [&m](const Reals& params, Reals* grad) {
        double loss = 0;
        Reals g(params.size(), 0.0);
        for (std::int32_t t = 0; t < m.nInstances; ++t)
          pseudoLoss(m, kernelPotentials(m, params, t), t, loss, g, accumulatePseudoLoss);
        if (grad) *grad = g;
        return loss;
      };
      Reals grad;
      const double loss = objective(m.params, &grad);
      EXPECT_NEAR(loss, bruteForcePseudoLoss(m, m.params), 1e-12 * std::max(1.0, loss));
      expectClose(grad, centralDifferences(m.params, [&](const Reals& p) {
                    return bruteForcePseudoLoss(m, p);
                  }), 1e-6);
    }
  }
}

// Exact node and edge marginals by enumeration, fed to the likelihood
// gradient, against finite differences of the exact negative log-likelihood.
TEST(Conditional, LossGradientFromExactMarginalsIsTheLikelihoodGradient) {
  for (const Shape& shape : tinyShapes()) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed);
      const Model m = randomModel(shape, seed);
      const Index S = m.maxState;
      Reals grad(m.params.size(), 0.0);
      for (std::int32_t t = 0; t < m.nInstances; ++t) {
        Reals nodeBel(m.nNodes * S), edgeBel(S * S * m.nEdges);
        double Z = 0;
        forEachLabelling(m, [&](const Ints& z) {
          const double w = std::exp(labelScore(m, m.params, t, z));
          Z += w;
          for (Index n = 0; n < m.nNodes; ++n) nodeBel[n + m.nNodes * z[n]] += w;
          for (Index e = 0; e < m.nEdges; ++e) edgeBel[at(z[m.a(e)], z[m.b(e)], e, S, S)] += w;
        });
        for (auto& x : nodeBel) x /= Z;
        for (auto& x : edgeBel) x /= Z;
        lossGradient(m, nodeBel, edgeBel, t, grad, accumulateLossGradient);
      }
      expectClose(grad, centralDifferences(m.params, [&](const Reals& p) {
                    return exactNegLogLikelihood(m, p);
                  }), 1e-6);
    }
  }
}

// Beliefs equal to the observed indicators leave grad unchanged; one end at
// its observed state is not enough for the edge indicator.
TEST(Conditional, LossGradientIndicators) {
  const Model m = randomModel(tinyShapes()[0], 3);  // every node has 2 or 3 states
  const Index S = m.maxState;
  const Ints y = labels(m, 0);
  Reals nodeBel(m.nNodes * S), edgeBel(S * S * m.nEdges);
  for (Index n = 0; n < m.nNodes; ++n) nodeBel[n + m.nNodes * y[n]] = 1;
  for (Index e = 0; e < m.nEdges; ++e) edgeBel[at(y[m.a(e)], y[m.b(e)], e, S, S)] = 1;
  const Reals start(m.params.size(), 0.5);
  Reals grad = start;
  lossGradient(m, nodeBel, edgeBel, 0, grad, accumulateLossGradient);
  EXPECT_EQ(grad, start);

  // Move edge 1's belief to a pair that keeps its first end observed: only
  // the two entries of that edge change, by + and - its feature.
  Model one = m;
  for (auto& p : one.nodeMap) p = 0;
  for (auto& p : one.edgeMap) p = 0;
  const Index ya = y[m.a(0)], yb = y[m.b(0)], other = (yb + 1) % m.nStates[m.b(0)];
  one.edgeMap[one.edgeMapAt(ya, yb, 0, 0)] = 1;
  one.edgeMap[one.edgeMapAt(ya, other, 0, 0)] = 2;
  Reals moved = edgeBel;
  moved[at(ya, yb, 0, S, S)] = 0;
  moved[at(ya, other, 0, S, S)] = 1;
  grad = start;
  lossGradient(one, nodeBel, moved, 0, grad, accumulateLossGradient);
  EXPECT_EQ(grad[0], 0.5 - one.edgeX(0, 0, 0));
  EXPECT_EQ(grad[1], 0.5 + one.edgeX(0, 0, 0));
}

}  // namespace
}  // namespace orvel
