// The conditional model kernels against their plain transcriptions, per
// instance, on grid models with tied parameters (one parameter per state and
// feature for the nodes, per state pair and feature for the edges):
//   bench_conditional [--benchmark_filter=...]
// Arguments of each benchmark: grid side, maxState (63: a node count that is
// not a multiple of 1024, whose map entries do not crowd one cache set).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/arrays.h"
#include "kernels/conditional/accumulateLossGradient.h"
#include "kernels/conditional/accumulatePseudoLoss.h"
#include "kernels/conditional/featurePotentials.h"
#include "kernels/conditional/pseudoObjective.h"
#include "tests/models/testModels.h"
#include "tests/reference/accumulateLossGradientReference.h"
#include "tests/reference/accumulatePseudoLossReference.h"
#include "tests/reference/featurePotentialsReference.h"

namespace {

using orvel::Index;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

constexpr std::int32_t nNodeFeatures = 10, nEdgeFeatures = 5;
// Not a constant because main may replace it from the environment. gridModel sizes the features
// and labels by it and the benchmark loops index by it, so it must not change once a model has
// been built.
std::int32_t nInstances = 8;

// The grid's conditional model, and the tables each kernel reads or writes.
struct Model : orvel::testing::ConditionalModel {
  // The potentials are outputs for the potentials benchmarks but inputs for the pseudo-loss ones.
  // The beliefs are inputs to the loss gradient.
  Reals nodePot, edgePot, nodeBel, edgeBel;
};

// Builds a complete model from fixed seeds, so a kernel and its transcription, each building its
// own, get the same inputs. The sizes and edgeEnds must be set before index(m), and the parameter
// count follows from the ranges used in the two maps.
Model gridModel(std::int32_t side, std::int32_t maxState) {
  Model m;
  m.maxState = maxState;
  m.nNodes = side * side;
  m.nInstances = nInstances;
  m.nNodeFeatures = nNodeFeatures;
  m.nEdgeFeatures = nEdgeFeatures;
  m.edgeEnds = orvel::testing::gridEdges(side, side);
  m.nEdges = static_cast<std::int32_t>(m.edgeEnds.size() / 2);
  m.nStates.assign(m.nNodes, maxState);
  orvel::testing::index(m);

  const Index nNodes = m.nNodes, nEdges = m.nEdges;
  m.nodeMap.resize(nNodes * maxState * nNodeFeatures);
  // Entries are one-based parameter numbers with the node index running fastest. The value does
  // not depend on n, which is what ties all nodes together: with maxState 2, state s = 1 of
  // feature f = 3 gives 1 + 1 + 2 * 3 = 8 for every node.
  for (Index f = 0; f < nNodeFeatures; ++f)
    for (Index s = 0; s < maxState; ++s)
      for (Index n = 0; n < nNodes; ++n) m.nodeMap[n + nNodes * (s + maxState * f)] = static_cast<std::int32_t>(1 + s + maxState * f);
  const std::int32_t nodeParams = maxState * nNodeFeatures;
  m.edgeMap.resize(maxState * maxState * nEdges * nEdgeFeatures);
  // Edge parameters are numbered after the node ones, and here the state pair k runs fastest. With
  // maxState 2 there are 20 node parameters, so edge entries run from 21 to 20 + 1 + 3 + 4 * 4 =
  // 40, exactly the size of params.
  for (Index f = 0; f < nEdgeFeatures; ++f)
    for (Index e = 0; e < nEdges; ++e)
      for (Index k = 0; k < maxState * maxState; ++k)
        m.edgeMap[k + maxState * maxState * (e + nEdges * f)] = static_cast<std::int32_t>(nodeParams + 1 + k + maxState * maxState * f);
  std::mt19937 rng(1);
  std::normal_distribution<double> normal(0.0, 0.3);
  m.params.resize(nodeParams + maxState * maxState * nEdgeFeatures);
  for (auto& x : m.params) x = normal(rng);
  // Index{...} widens the first factor, so the whole product is computed in Index rather than in
  // 32 bits.
  m.nodeFeatures.resize(Index{nInstances} * nNodeFeatures * nNodes);
  for (auto& x : m.nodeFeatures) x = normal(rng);
  m.edgeFeatures.resize(Index{nInstances} * nEdgeFeatures * nEdges);
  for (auto& x : m.edgeFeatures) x = normal(rng);
  m.Y.resize(Index{nInstances} * nNodes);
  // Labels are one-based, in 1..maxState.
  for (auto& y : m.Y) y = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(maxState));
  m.nodePot.resize(nNodes * maxState);
  m.edgePot.resize(Index{maxState} * maxState * nEdges);
  // Uniform beliefs stand in for an inference result: with maxState 5 each node state gets 0.2 and
  // each of the 25 state pairs 0.04, so every node and every edge sums to 1.
  m.nodeBel.assign(nNodes * maxState, 1.0 / maxState);
  m.edgeBel.assign(Index{maxState} * maxState * nEdges, 1.0 / (maxState * maxState));
  return m;
}

// The kernels on the model's view, the transcriptions on its arrays.
void kernelPotentials(Model& m, std::int32_t i) {
  orvel::featurePotentials(m.view(), m.params.data(), i, m.nodePot.data(), m.edgePot.data());
}
void referencePotentials(Model& m, std::int32_t i) {
  orvel::reference::featurePotentials(m.params.data(), m.nodeFeatures.data(), m.edgeFeatures.data(),
                                      m.nodeMap.data(), m.edgeMap.data(), m.nStates.data(),
                                      m.edgeEnds.data(), m.nNodes, m.nEdges, m.maxState, nInstances,
                                      nNodeFeatures, nEdgeFeatures, i, m.nodePot.data(),
                                      m.edgePot.data());
}
void kernelPseudoLoss(const Model& m, std::int32_t i, double& loss, Reals& grad, Reals& condDist) {
  orvel::accumulatePseudoLoss(m.view(), m.nodePot.data(), m.edgePot.data(), m.Y.data(), i, &loss,
                              grad.data(), condDist.data());
}
void referencePseudoLoss(const Model& m, std::int32_t i, double& loss, Reals& grad,
                         Reals& condDist) {
  // The transcription takes its outputs first and the instance near the end, unlike the kernel.
  // Many neighbouring arguments share a type, so a swapped pair would still compile.
  orvel::reference::accumulatePseudoLoss(
      &loss, grad.data(), m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.V.data(),
      m.E.data(), m.nStates.data(), m.nodeMap.data(), m.edgeMap.data(), m.nodeFeatures.data(),
      m.edgeFeatures.data(), m.Y.data(), m.nNodes, m.nEdges, m.maxState, nInstances, nNodeFeatures,
      nEdgeFeatures, i, condDist.data());
}
void kernelLossGradient(const Model& m, std::int32_t i, Reals& grad) {
  orvel::accumulateLossGradient(m.view(), m.nodeBel.data(), m.edgeBel.data(), m.Y.data(), i,
                                grad.data());
}
void referenceLossGradient(const Model& m, std::int32_t i, Reals& grad) {
  orvel::reference::accumulateLossGradient(
      grad.data(), m.nodeBel.data(), m.edgeBel.data(), m.edgeEnds.data(), m.nStates.data(),
      m.nodeMap.data(), m.edgeMap.data(), m.nodeFeatures.data(), m.edgeFeatures.data(), m.Y.data(),
      m.nNodes, m.nEdges, m.maxState, nInstances, nNodeFeatures, nEdgeFeatures, i);
}

// The function under test is a template argument, so both variants run through an identical loop.
// Building the model stays outside that loop and is not timed.
template <auto kernel>
void potentials(benchmark::State& state) {
  Model m = gridModel(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  std::int32_t i = 0;
  // Both fills are inside the timed loop, so their cost is part of the kernel's and the
  // transcription's times alike.
  for (auto _ : state) {
    std::fill(m.nodePot.begin(), m.nodePot.end(), 0.0);  // the outputs come zero-filled
    std::fill(m.edgePot.begin(), m.edgePot.end(), 0.0);
    kernel(m, i);
    benchmark::DoNotOptimize(m.edgePot.data());
    i = (i + 1) % nInstances;
  }
}

template <auto kernel>
void pseudoLoss(benchmark::State& state) {
  Model m = gridModel(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  // Potentials are computed once, for instance 0, and reused for every i; only the labels and
  // features change with the instance. The transcription is also given the kernel's potentials, so
  // both variants start from the same tables.
  kernelPotentials(m, 0);
  double loss = 0;
  // loss and grad are not cleared between iterations, so they keep the running totals of the whole
  // benchmark.
  Reals grad(m.params.size()), condDist(m.maxState);
  std::int32_t i = 0;
  for (auto _ : state) {
    kernel(m, i, loss, grad, condDist);
    benchmark::DoNotOptimize(grad.data());
    i = (i + 1) % nInstances;
  }
}

template <auto kernel>
void lossGradient(benchmark::State& state) {
  Model m = gridModel(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  // No potentials are needed here, since the beliefs were already filled in by gridModel.
  Reals grad(m.params.size());
  std::int32_t i = 0;
  for (auto _ : state) {
    kernel(m, i, grad);
    benchmark::DoNotOptimize(grad.data());
    i = (i + 1) % nInstances;
  }
}

// The fused objective over all instances, on one thread, per instance.
void pseudoObjective(benchmark::State& state) {
  Model m = gridModel(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const Index nParams = static_cast<Index>(m.params.size());
  Ints list(static_cast<std::size_t>(nInstances));
  // This list is one-based, whereas the per-instance kernels above take i from 0.
  for (std::int32_t i = 0; i < nInstances; ++i) list[i] = i + 1;
  // The scratch is sized from nSlots, so the same value must be passed to the objective below.
  const Index nSlots = orvel::pseudoObjectiveSlots(nInstances, nParams, 1);
  Reals grad(m.params.size()),
      scratch(static_cast<std::size_t>(orvel::pseudoObjectiveScratch(nParams, m.maxState, nNodeFeatures,
                                                                       nEdgeFeatures, nSlots)));
  double loss = 0;
  for (auto _ : state) {
    orvel::pseudoObjective(m.view(), m.params.data(), nParams, m.Y.data(), list.data(), nInstances,
                           nSlots, &loss, grad.data(), scratch.data());
    benchmark::DoNotOptimize(grad.data());
  }
  // One iteration covers all instances, so the time per iteration is not yet per instance. The
  // rate divides the count by the time and the inversion flips it: 1000 iterations of 8 instances
  // in 0.4 s give 20000 per second, hence 50 microseconds each.
  state.counters["us/instance"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * nInstances,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Side 64 gives 4096 nodes, a multiple of 1024, while 63 gives 3969; the two runs with maxState 2
// therefore show the effect of map columns lying a power of two apart. Side 4 has only 16 nodes.
void shapes(benchmark::internal::Benchmark* b) {
  b->Args({64, 2})->Args({63, 2})->Args({64, 5})->Args({4, 2})->Args({4, 5})->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Registration runs before main, but the benchmark bodies run later, so they see the instance
// count main has set. The part of the name before the slash pairs each kernel with its
// transcription.
BENCHMARK(potentials<kernelPotentials>)->Name("featurePots/kernel")->Apply(shapes);
BENCHMARK(potentials<referencePotentials>)->Name("featurePots/transcription")->Apply(shapes);
BENCHMARK(pseudoLoss<kernelPseudoLoss>)->Name("PseudoLoss/kernel")->Apply(shapes);
BENCHMARK(pseudoLoss<referencePseudoLoss>)->Name("PseudoLoss/transcription")->Apply(shapes);
BENCHMARK(pseudoObjective)->Name("PseudoObjective/fused")->Apply(shapes);
BENCHMARK(lossGradient<kernelLossGradient>)->Name("LossGrad/kernel")->Apply(shapes);
BENCHMARK(lossGradient<referenceLossGradient>)->Name("LossGrad/transcription")->Apply(shapes);

int main(int argc, char** argv) {
  // This must come before the benchmarks run, because each one reads the count when it builds its
  // model. If the variable is unset, the default stays.
  if (const char* n = std::getenv("ORVEL_BENCH_INSTANCES")) nInstances = std::atoi(n);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
