#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "kernels/conditional/accumulateLossGradient.h"
#include "kernels/conditional/accumulatePseudoLoss.h"
#include "kernels/conditional/featureCounts.h"
#include "kernels/conditional/featurePotentials.h"
#include "kernels/conditional/pseudoObjective.h"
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
  const Index maxState = m.maxState;
  m.nodeMap.resize(m.nNodes * maxState * m.nNodeFeatures);
  for (auto& p : m.nodeMap) p = uniformInt(-1, shape.nParams);
  m.edgeMap.resize(maxState * maxState * m.nEdges * m.nEdgeFeatures);
  for (auto& p : m.edgeMap) p = uniformInt(-1, shape.nParams);
  m.nodeFeatures.resize(Index{m.nInstances} * m.nNodeFeatures * m.nNodes);
  for (auto& x : m.nodeFeatures) x = uniformReal();
  m.edgeFeatures.resize(Index{m.nInstances} * m.nEdgeFeatures * m.nEdges);
  for (auto& x : m.edgeFeatures) x = uniformReal();
  m.Y.resize(Index{m.nInstances} * m.nNodes);
  for (Index i = 0; i < m.nInstances; ++i)
    for (Index n = 0; n < m.nNodes; ++n) m.Y[at(i, n, m.nInstances)] = uniformInt(1, m.nStates[n]);
  return m;
}

struct Potentials {
  Reals nodePot, edgePot;
};

// The kernels on the model's view, the transcriptions on its arrays.
Potentials zeroPotentials(const Model& m) {
  const Index maxState = m.maxState;
  return {Reals(m.nNodes * maxState), Reals(maxState * maxState * m.nEdges)};
}

Potentials kernelPotentials(const Model& m, const Reals& params, std::int32_t i) {
  Potentials r = zeroPotentials(m);
  featurePotentials(m.view(), params.data(), i, r.nodePot.data(), r.edgePot.data());
  return r;
}

Potentials referencePotentials(const Model& m, const Reals& params, std::int32_t i) {
  Potentials r = zeroPotentials(m);
  reference::featurePotentials(params.data(), m.nodeFeatures.data(), m.edgeFeatures.data(),
                               m.nodeMap.data(), m.edgeMap.data(), m.nStates.data(),
                               m.edgeEnds.data(), m.nNodes, m.nEdges, m.maxState, m.nInstances,
                               m.nNodeFeatures, m.nEdgeFeatures, i, r.nodePot.data(),
                               r.edgePot.data());
  return r;
}

void pseudoLoss(const Model& m, const Potentials& pot, std::int32_t i, double& loss, Reals& grad) {
  Reals condDist(m.maxState > 0 ? m.maxState : 1);
  accumulatePseudoLoss(m.view(), pot.nodePot.data(), pot.edgePot.data(), m.Y.data(), i, &loss,
                       grad.data(), condDist.data());
}

void referencePseudoLoss(const Model& m, const Potentials& pot, std::int32_t i, double& loss,
                         Reals& grad) {
  Reals condDist(m.maxState > 0 ? m.maxState : 1);
  reference::accumulatePseudoLoss(&loss, grad.data(), pot.nodePot.data(), pot.edgePot.data(),
                                  m.edgeEnds.data(), m.V.data(), m.E.data(), m.nStates.data(),
                                  m.nodeMap.data(), m.edgeMap.data(), m.nodeFeatures.data(),
                                  m.edgeFeatures.data(), m.Y.data(), m.nNodes, m.nEdges,
                                  m.maxState, m.nInstances, m.nNodeFeatures, m.nEdgeFeatures, i,
                                  condDist.data());
}

void lossGradient(const Model& m, const Reals& nodeBel, const Reals& edgeBel, std::int32_t i,
                  Reals& grad) {
  accumulateLossGradient(m.view(), nodeBel.data(), edgeBel.data(), m.Y.data(), i, grad.data());
}

void referenceLossGradient(const Model& m, const Reals& nodeBel, const Reals& edgeBel,
                           std::int32_t i, Reals& grad) {
  reference::accumulateLossGradient(grad.data(), nodeBel.data(), edgeBel.data(), m.edgeEnds.data(),
                                    m.nStates.data(), m.nodeMap.data(), m.edgeMap.data(),
                                    m.nodeFeatures.data(), m.edgeFeatures.data(), m.Y.data(),
                                    m.nNodes, m.nEdges, m.maxState, m.nInstances,
                                    m.nNodeFeatures, m.nEdgeFeatures, i);
}

using testing::sameBytes;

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

// The same maps for every node (node 1's, which has every state) and for
// every edge (edge 1's), so that the fused objective reads them from its
// tied tables; unmapped entries stay, and a feature that only unmapped
// entries weigh turns non-finite in instance 1.
Model tiedModel(Model m) {
  if (m.nNodeFeatures > 1 && m.nNodes > 0)  // feature 1 weighs nothing, and is infinite in instance 1
    for (Index s = 0; s < m.maxState; ++s) m.nodeMap[m.nodeMapAt(0, s, 0)] = 0;
  if (m.nEdgeFeatures > 1 && m.nEdges > 0)  // likewise for the edges, NaN
    for (Index c = 0; c < m.maxState * m.maxState; ++c) m.edgeMap[m.edgeMapAt(c, 0, 0, 0)] = -1;
  for (Index n = 1; n < m.nNodes; ++n)
    for (Index f = 0; f < m.nNodeFeatures; ++f)
      for (Index s = 0; s < m.maxState; ++s) m.nodeMap[m.nodeMapAt(n, s, f)] = m.nodeMap[m.nodeMapAt(0, s, f)];
  for (Index e = 1; e < m.nEdges; ++e)
    for (Index f = 0; f < m.nEdgeFeatures; ++f)
      for (Index c = 0; c < m.maxState * m.maxState; ++c)
        m.edgeMap[m.edgeMapAt(c, 0, e, f)] = m.edgeMap[m.edgeMapAt(c, 0, 0, f)];
  if (m.nNodeFeatures > 1)
    for (Index n = 0; n < m.nNodes; ++n) m.nodeFeatures[at(0, 0, n, m.nInstances, m.nNodeFeatures)] = INFINITY;
  if (m.nEdgeFeatures > 1)
    for (Index e = 0; e < m.nEdges; ++e) m.edgeFeatures[at(0, 0, e, m.nInstances, m.nEdgeFeatures)] = NAN;
  return m;
}

// The optimised kernels against the plain transcriptions, bit for bit, for
// every instance; accumulators start from nonzero values so that adding (not
// overwriting) and untouched entries show.
TEST(Conditional, KernelsMatchTranscriptionBitForBit) {
  for (const Shape& shape : shapes()) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      // Seed 4: maps tied across nodes and across edges.
      const Model m = seed == 4 ? tiedModel(randomModel(shape, seed)) : randomModel(shape, seed);
      const Index maxState = m.maxState;
      std::mt19937 rng(seed + 100);
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      Reals nodeBel(m.nNodes * maxState), edgeBel(maxState * maxState * m.nEdges);
      for (auto& x : nodeBel) x = unit(rng);
      for (auto& x : edgeBel) x = unit(rng);
      Reals gradStart(m.params.size() + 2);  // the last two entries no map names
      for (auto& x : gradStart) x = unit(rng);
      for (std::int32_t i = 0; i < m.nInstances; ++i) {
        SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed << ", i " << i);
        const Potentials fast = kernelPotentials(m, m.params, i);
        const Potentials slow = referencePotentials(m, m.params, i);
        EXPECT_TRUE(sameBytes(fast.nodePot, slow.nodePot));
        EXPECT_TRUE(sameBytes(fast.edgePot, slow.edgePot));

        double lossFast = 0.25, lossSlow = 0.25;
        Reals gradFast = gradStart, gradSlow = gradStart;
        pseudoLoss(m, fast, i, lossFast, gradFast);
        referencePseudoLoss(m, slow, i, lossSlow, gradSlow);
        EXPECT_TRUE(sameBytes(lossFast, lossSlow)) << lossFast << " vs " << lossSlow;
        EXPECT_TRUE(sameBytes(gradFast, gradSlow));

        gradFast = gradStart;
        gradSlow = gradStart;
        lossGradient(m, nodeBel, edgeBel, i, gradFast);
        referenceLossGradient(m, nodeBel, edgeBel, i, gradSlow);
        EXPECT_TRUE(sameBytes(gradFast, gradSlow));
        EXPECT_TRUE(sameBytes(gradFast.back(), gradStart.back()));
      }
    }
  }
}

// Infinite and NaN values of a feature that no entry maps must not leak in:
// an unmapped term is skipped, never multiplied by 0.
TEST(Conditional, UnmappedNonFiniteFeaturesAreSkipped) {
  Model m = randomModel(shapes()[0], 7);
  const Index maxState = m.maxState;
  for (Index k = 0; k < m.nNodes * maxState; ++k) m.nodeMap[k] = 0;          // feature 1 of nodes
  for (Index k = 0; k < maxState * maxState * m.nEdges; ++k) m.edgeMap[k] = -1;     // feature 1 of edges
  const Potentials finite = kernelPotentials(m, m.params, 1);
  for (Index n = 0; n < m.nNodes; ++n) m.nodeFeatures[at(1, 0, n, m.nInstances, m.nNodeFeatures)] = INFINITY;
  for (Index e = 0; e < m.nEdges; ++e) m.edgeFeatures[at(1, 0, e, m.nInstances, m.nEdgeFeatures)] = NAN;
  const Potentials fast = kernelPotentials(m, m.params, 1);
  EXPECT_TRUE(sameBytes(fast.nodePot, finite.nodePot));
  EXPECT_TRUE(sameBytes(fast.edgePot, finite.edgePot));
  const Potentials slow = referencePotentials(m, m.params, 1);
  EXPECT_TRUE(sameBytes(slow.nodePot, finite.nodePot));
  EXPECT_TRUE(sameBytes(slow.edgePot, finite.edgePot));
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
  m.nodeFeatures = {9, 0.25, 9, 1.0, 9, 2.0, 9, 4.0};  // (i, f, n), instance 2 is read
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
double nodeScore(const Model& m, const Reals& params, Index i, Index n, Index s) {
  double score = 0;
  for (Index f = 0; f < m.nNodeFeatures; ++f) {
    const std::int32_t p = m.nodeMap[m.nodeMapAt(n, s, f)];
    if (p > 0) score += params[p - 1] * m.nodeX(i, f, n);
  }
  return score;
}
double edgeScore(const Model& m, const Reals& params, Index i, Index e, Index s1, Index s2) {
  double score = 0;
  for (Index f = 0; f < m.nEdgeFeatures; ++f) {
    const std::int32_t p = m.edgeMap[m.edgeMapAt(s1, s2, e, f)];
    if (p > 0) score += params[p - 1] * m.edgeX(i, f, e);
  }
  return score;
}
double labelScore(const Model& m, const Reals& params, Index i, const Ints& y) {
  double score = 0;
  for (Index n = 0; n < m.nNodes; ++n) score += nodeScore(m, params, i, n, y[n]);
  for (Index e = 0; e < m.nEdges; ++e) score += edgeScore(m, params, i, e, y[m.a(e)], y[m.b(e)]);
  return score;
}
Ints labels(const Model& m, Index i) {
  Ints y(m.nNodes);
  for (Index n = 0; n < m.nNodes; ++n) y[n] = m.Y[at(i, n, m.nInstances)] - 1;
  return y;
}

// Negative log pseudo-likelihood by brute force: each node's conditional from
// the score of the whole labelling with only that node changed.
double bruteForcePseudoLoss(const Model& m, const Reals& params) {
  double loss = 0;
  for (Index i = 0; i < m.nInstances; ++i) {
    const Ints y = labels(m, i);
    for (Index n = 0; n < m.nNodes; ++n) {
      Ints z = y;
      double Z = 0;
      for (z[n] = 0; z[n] < m.nStates[n]; ++z[n]) Z += std::exp(labelScore(m, params, i, z));
      loss += std::log(Z) - labelScore(m, params, i, y);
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
  for (Index i = 0; i < m.nInstances; ++i) {
    double Z = 0;
    forEachLabelling(m, [&](const Ints& z) { Z += std::exp(labelScore(m, params, i, z)); });
    nll += std::log(Z) - labelScore(m, params, i, labels(m, i));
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
        for (std::int32_t i = 0; i < m.nInstances; ++i)
          pseudoLoss(m, kernelPotentials(m, params, i), i, loss, g);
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
      const Index maxState = m.maxState;
      Reals grad(m.params.size(), 0.0);
      for (std::int32_t i = 0; i < m.nInstances; ++i) {
        Reals nodeBel(m.nNodes * maxState), edgeBel(maxState * maxState * m.nEdges);
        double Z = 0;
        forEachLabelling(m, [&](const Ints& z) {
          const double w = std::exp(labelScore(m, m.params, i, z));
          Z += w;
          for (Index n = 0; n < m.nNodes; ++n) nodeBel[n + m.nNodes * z[n]] += w;
          for (Index e = 0; e < m.nEdges; ++e) edgeBel[at(z[m.a(e)], z[m.b(e)], e, maxState, maxState)] += w;
        });
        for (auto& x : nodeBel) x /= Z;
        for (auto& x : edgeBel) x /= Z;
        lossGradient(m, nodeBel, edgeBel, i, grad);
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
  const Index maxState = m.maxState;
  const Ints y = labels(m, 0);
  Reals nodeBel(m.nNodes * maxState), edgeBel(maxState * maxState * m.nEdges);
  for (Index n = 0; n < m.nNodes; ++n) nodeBel[n + m.nNodes * y[n]] = 1;
  for (Index e = 0; e < m.nEdges; ++e) edgeBel[at(y[m.a(e)], y[m.b(e)], e, maxState, maxState)] = 1;
  const Reals start(m.params.size(), 0.5);
  Reals grad = start;
  lossGradient(m, nodeBel, edgeBel, 0, grad);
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
  moved[at(ya, yb, 0, maxState, maxState)] = 0;
  moved[at(ya, other, 0, maxState, maxState)] = 1;
  grad = start;
  lossGradient(one, nodeBel, moved, 0, grad);
  EXPECT_EQ(grad[0], 0.5 - one.edgeX(0, 0, 0));
  EXPECT_EQ(grad[1], 0.5 + one.edgeX(0, 0, 0));
}

// The entry points that take the arrays one by one hand each array to its
// place in the view: the same bits as the view's, on a shape with mixed
// state counts, self-loops and repeated edges.
TEST(Conditional, ArrayEntryPointsMatchTheView) {
  for (const Shape& shape : {shapes()[0], shapes()[2]}) {
    SCOPED_TRACE(shape.what);
    const Model m = randomModel(shape, 7);
    const std::int32_t i = m.nInstances - 1;
    const Potentials view = kernelPotentials(m, m.params, i);
    Potentials arrays = zeroPotentials(m), checked = zeroPotentials(m);
    featurePotentials(m.params.data(), m.nodeFeatures.data(), m.edgeFeatures.data(),
                      m.nodeMap.data(), m.edgeMap.data(), m.nStates.data(), m.edgeEnds.data(),
                      m.nNodes, m.nEdges, m.maxState, m.nInstances, m.nNodeFeatures,
                      m.nEdgeFeatures, i, arrays.nodePot.data(), arrays.edgePot.data());
    EXPECT_TRUE(featurePotentialsChecked(
        m.params.data(), static_cast<Index>(m.params.size()), m.nodeFeatures.data(),
        m.edgeFeatures.data(), m.nodeMap.data(), m.edgeMap.data(), m.nStates.data(),
        m.edgeEnds.data(), m.nNodes, m.nEdges, m.maxState, m.nInstances, m.nNodeFeatures,
        m.nEdgeFeatures, i, checked.nodePot.data(), checked.edgePot.data()));
    for (const Potentials* p : {&arrays, &checked}) {
      EXPECT_TRUE(sameBytes(p->nodePot, view.nodePot));
      EXPECT_TRUE(sameBytes(p->edgePot, view.edgePot));
    }

    const Index nParams = static_cast<Index>(m.params.size());
    Reals condDist(m.maxState);
    double lossView = 0.5, lossArrays = 0.5, lossChecked = 0.5;
    Reals gradView(m.params.size(), 0.25), gradArrays = gradView, gradChecked = gradView;
    pseudoLoss(m, view, i, lossView, gradView);
    accumulatePseudoLoss(&lossArrays, gradArrays.data(), view.nodePot.data(), view.edgePot.data(),
                         m.edgeEnds.data(), m.V.data(), m.E.data(), m.nStates.data(),
                         m.nodeMap.data(), m.edgeMap.data(), m.nodeFeatures.data(),
                         m.edgeFeatures.data(), m.Y.data(), m.nNodes, m.nEdges, m.maxState,
                         m.nInstances, m.nNodeFeatures, m.nEdgeFeatures, i, condDist.data());
    EXPECT_TRUE(accumulatePseudoLossChecked(
        &lossChecked, gradChecked.data(), nParams, view.nodePot.data(), view.edgePot.data(),
        m.edgeEnds.data(), m.V.data(), m.E.data(), m.nStates.data(), m.nodeMap.data(),
        m.edgeMap.data(), m.nodeFeatures.data(), m.edgeFeatures.data(), m.Y.data(), m.nNodes,
        m.nEdges, m.maxState, m.nInstances, m.nNodeFeatures, m.nEdgeFeatures, i,
        condDist.data()));
    EXPECT_TRUE(sameBytes(lossArrays, lossView) && sameBytes(lossChecked, lossView));
    EXPECT_TRUE(sameBytes(gradArrays, gradView) && sameBytes(gradChecked, gradView));

    Reals bel(view.edgePot.size(), 0.125);
    gradView.assign(m.params.size(), 0.25);
    gradArrays = gradView;
    lossGradient(m, view.nodePot, bel, i, gradView);
    accumulateLossGradient(gradArrays.data(), view.nodePot.data(), bel.data(), m.edgeEnds.data(),
                           m.nStates.data(), m.nodeMap.data(), m.edgeMap.data(),
                           m.nodeFeatures.data(), m.edgeFeatures.data(), m.Y.data(), m.nNodes,
                           m.nEdges, m.maxState, m.nInstances, m.nNodeFeatures, m.nEdgeFeatures,
                           i);
    EXPECT_TRUE(sameBytes(gradArrays, gradView));

    Ints y = labels(m, i);
    for (auto& label : y) ++label;  // 1-based
    Reals countsView(m.params.size(), 0.25), countsArrays = countsView;
    accumulateFeatureCounts(m.view(), y.data(), i, countsView.data());
    accumulateFeatureCounts(countsArrays.data(), y.data(), m.edgeEnds.data(), m.nodeMap.data(),
                            m.edgeMap.data(), m.nodeFeatures.data(), m.edgeFeatures.data(),
                            m.nNodes, m.nEdges, m.maxState, m.nInstances, m.nNodeFeatures,
                            m.nEdgeFeatures, i);
    EXPECT_TRUE(sameBytes(countsArrays, countsView));

    const Ints list{2, 1, 2};
    const Index nSlots = 2;
    Reals scratch(static_cast<std::size_t>(
        pseudoObjectiveScratch(nParams, m.maxState, m.nNodeFeatures, m.nEdgeFeatures, nSlots)));
    double objView = 0, objArrays = 0;
    Reals objGradView(m.params.size()), objGradArrays(m.params.size());
    EXPECT_TRUE(pseudoObjective(m.view(), m.params.data(), nParams, m.Y.data(), list.data(), 3,
                                nSlots, &objView, objGradView.data(), scratch.data()));
    EXPECT_TRUE(pseudoObjective(m.params.data(), nParams, m.nodeFeatures.data(),
                                m.edgeFeatures.data(), m.nodeMap.data(), m.edgeMap.data(),
                                m.nStates.data(), m.edgeEnds.data(), m.V.data(), m.E.data(),
                                m.Y.data(), list.data(), 3, m.nNodes, m.nEdges, m.maxState,
                                m.nInstances, m.nNodeFeatures, m.nEdgeFeatures, 2, nSlots,
                                &objArrays, objGradArrays.data(), scratch.data()));
    EXPECT_TRUE(sameBytes(objArrays, objView));
    EXPECT_TRUE(sameBytes(objGradArrays, objGradView));
  }
}

// The fused objective over a list of instances (1-based numbers), with the
// given threads and slots.
struct Objective {
  double loss;
  Reals grad;
  bool inRange;
};
Objective fusedObjective(const Model& m, const Reals& params, const Ints& list, int nThreads,
                         Index nSlots = 0, const Cancel& cancel = {}, bool* cancelled = nullptr) {
  const Index nParams = static_cast<Index>(params.size());
  if (nSlots == 0) nSlots = pseudoObjectiveSlots(static_cast<Index>(list.size()), nParams, nThreads);
  Reals scratch(static_cast<std::size_t>(pseudoObjectiveScratch(nParams, m.maxState, m.nNodeFeatures,
                                                                     m.nEdgeFeatures, nSlots)));
  Objective r{0, Reals(params.size()), false};
  r.inRange = pseudoObjective(m.view(), params.data(), nParams, m.Y.data(), list.data(),
                              static_cast<Index>(list.size()), nSlots, &r.loss, r.grad.data(),
                              scratch.data(), cancel, nThreads, cancelled);
  return r;
}

// The specified pipeline: potentials, then the pseudo-likelihood, instance
// by instance into one loss and gradient.
Objective pipelineObjective(const Model& m, const Reals& params, const Ints& list) {
  Objective r{0, Reals(params.size(), 0.0), true};
  for (const std::int32_t i : list)
    pseudoLoss(m, kernelPotentials(m, params, i - 1), i - 1, r.loss, r.grad);
  return r;
}

Ints allInstances(const Model& m) {
  Ints list;
  for (std::int32_t i = 1; i <= m.nInstances; ++i) list.push_back(i);
  return list;
}

// Within 1e-12 of the pipeline on every shape of the table (self-loops,
// repeated edges, mixed state counts, unmapped entries, staged node blocks),
// with maps of every kind and tied ones, for a list with a repeat and out of
// order.
TEST(PseudoObjective, AgreesWithThePipeline) {
  for (const Shape& shape : shapes()) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      for (const bool tied : {false, true}) {
        SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed << (tied ? ", tied" : ""));
        const Model m = tied ? tiedModel(randomModel(shape, seed)) : randomModel(shape, seed);
        Ints list = allInstances(m);
        list.push_back(1);
        std::reverse(list.begin(), list.end());
        const Objective want = pipelineObjective(m, m.params, list);
        const Objective got = fusedObjective(m, m.params, list, 1);
        EXPECT_TRUE(got.inRange);
        EXPECT_NEAR(got.loss, want.loss, 1e-12 * std::abs(want.loss));
        expectClose(got.grad, want.grad, 1e-12);
      }
    }
  }
}

// Against central differences of its own loss, on the tiny shapes and on a
// self-loop (whose term the pipeline defines, with the loop's column twice).
TEST(PseudoObjective, GradientMatchesCentralDifferences) {
  std::vector<Shape> all = tinyShapes();
  all.push_back({"self-loop", 3, {{1, 1}, {1, 2}, {3, 3}}, 2, 3, 2, 2, 2, 6});
  for (const Shape& shape : all) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed);
      const Model m = randomModel(shape, seed);
      const Ints list = allInstances(m);
      expectClose(fusedObjective(m, m.params, list, 1).grad,
                  centralDifferences(m.params, [&](const Reals& p) {
                    return fusedObjective(m, p, list, 1).loss;
                  }), 1e-6);
    }
  }
}

// Scores past the range of exp (unscaled features, large weights): the
// pipeline's potentials overflow to Inf and its loss is NaN; the fused
// objective stays finite and matches a brute force in log domain.
TEST(PseudoObjective, FiniteWhereThePipelineOverflows) {
  Model m = randomModel(tinyShapes()[1], 5);
  for (auto& x : m.params) x *= 1000;
  const Ints list = allInstances(m);
  EXPECT_TRUE(std::isnan(pipelineObjective(m, m.params, list).loss));
  const Objective got = fusedObjective(m, m.params, list, 1);
  ASSERT_TRUE(std::isfinite(got.loss));
  for (double g : got.grad) ASSERT_TRUE(std::isfinite(g));
  // log(sum exp(w)) - w(y) with the largest w taken out, straight from the
  // scores of each labelling that changes one node.
  double want = 0;
  for (Index i = 0; i < m.nInstances; ++i) {
    const Ints y = labels(m, i);
    for (Index n = 0; n < m.nNodes; ++n) {
      Ints z = y;
      Reals w;
      for (z[n] = 0; z[n] < m.nStates[n]; ++z[n]) w.push_back(labelScore(m, m.params, i, z));
      const double top = *std::max_element(w.begin(), w.end());
      double Z = 0;
      for (double v : w) Z += std::exp(v - top);
      want += std::log(Z) + top - labelScore(m, m.params, i, y);
    }
  }
  EXPECT_NEAR(got.loss, want, 1e-9 * std::abs(want));
}

// The same bits for any thread count and any number of slots.
TEST(PseudoObjective, SameBitsForAnyThreadCount) {
  Shape shape = shapes()[0];
  shape.nInstances = 11;
  const Model m = randomModel(shape, 2);
  const Ints list = allInstances(m);
  const Objective one = fusedObjective(m, m.params, list, 1, 1);
  for (const int nThreads : {1, 2, 4, 8}) {
    for (const Index nSlots : {Index{1}, Index{3}, Index{11}}) {
      if (nSlots < nThreads && nSlots != 1) continue;
      SCOPED_TRACE(::testing::Message() << nThreads << " threads, " << nSlots << " slots");
      const Objective r = fusedObjective(m, m.params, list, nThreads, nSlots);
      EXPECT_TRUE(sameBytes(r.loss, one.loss));
      EXPECT_TRUE(sameBytes(r.grad, one.grad));
    }
  }
}

// A cancel is polled on the caller's thread: one that never fires leaves the
// bits alone; one that fires at its k-th poll stops the call, on any thread
// count.
TEST(PseudoObjective, StopsOnlyWhenCancelled) {
  Shape shape = shapes()[0];
  shape.nInstances = 40;
  const Model m = randomModel(shape, 3);
  const Ints list = allInstances(m);
  const Objective plain = fusedObjective(m, m.params, list, 1, 1);
  struct Polls {
    int count = 0, firesAt = 0;
  };
  const auto poll = [](void* context) {
    Polls& p = *static_cast<Polls*>(context);
    return ++p.count == p.firesAt;
  };
  for (const int nThreads : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << nThreads << " threads");
    Polls never;
    bool cancelled = false;
    const Objective r = fusedObjective(m, m.params, list, nThreads, 0, {poll, &never}, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_GT(never.count, 1);
    EXPECT_TRUE(sameBytes(r.loss, plain.loss));
    EXPECT_TRUE(sameBytes(r.grad, plain.grad));
    for (const int k : {1, 2}) {
      Polls fires;
      fires.firesAt = k;
      cancelled = false;
      fusedObjective(m, m.params, list, nThreads, 0, {poll, &fires}, &cancelled);
      EXPECT_TRUE(cancelled);
      EXPECT_EQ(fires.count, k);  // no poll after the stop
    }
  }
}

// An entry read that names a parameter beyond params is reported, not read.
TEST(PseudoObjective, ReportsParameterBeyondParams) {
  Model m = randomModel(shapes()[0], 4);
  const Ints list = allInstances(m);
  EXPECT_TRUE(fusedObjective(m, m.params, list, 1).inRange);
  Model node = m;
  node.nodeMap[node.nodeMapAt(3, 0, 1)] = static_cast<std::int32_t>(m.params.size()) + 1;
  EXPECT_FALSE(fusedObjective(node, node.params, list, 2).inRange);
  Model edge = m;
  const Ints y = labels(m, 0);
  edge.edgeMap[edge.edgeMapAt(0, y[m.b(0)], 0, 0)] = 1 << 30;  // read by edge 1's first end
  EXPECT_FALSE(fusedObjective(edge, edge.params, list, 1).inRange);

  // Tied maps (every node and every edge alike) are read from small tables:
  // an entry beyond params there as well.
  Model tied = m;
  const Index maxState = m.maxState;
  for (auto& n : tied.nStates) n = m.maxState;
  for (Index k = 0; k < static_cast<Index>(tied.nodeMap.size()); ++k)
    tied.nodeMap[k] = 1 + static_cast<std::int32_t>(k / m.nNodes % 3);
  for (Index k = 0; k < static_cast<Index>(tied.edgeMap.size()); ++k)
    tied.edgeMap[k] = 1 + static_cast<std::int32_t>(k % (maxState * maxState) % 4);
  for (Index i = 0; i < m.nInstances; ++i)
    for (Index n = 0; n < m.nNodes; ++n) tied.Y[at(i, n, m.nInstances)] = 1;
  EXPECT_TRUE(fusedObjective(tied, tied.params, list, 1).inRange);
  Model tiedNode = tied, tiedEdge = tied;
  for (Index n = 0; n < m.nNodes; ++n) tiedNode.nodeMap[tied.nodeMapAt(n, 1, 0)] = 1 << 30;
  for (Index e = 0; e < m.nEdges; ++e) tiedEdge.edgeMap[tied.edgeMapAt(1, 0, e, 1)] = 1 << 30;
  EXPECT_FALSE(fusedObjective(tiedNode, tied.params, list, 2).inRange);
  EXPECT_FALSE(fusedObjective(tiedEdge, tied.params, list, 2).inRange);
}

}  // namespace
}  // namespace orvel
