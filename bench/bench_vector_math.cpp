// The array exp and pow against a loop of the C library's scalar calls, side
// by side in one run, and the ratio:
//   bench_vector_math [--benchmark_repetitions=N] [--benchmark_filter=...]
// exp: x uniform in [-30, 30] (scores of potentials); pow: x uniform in
// [0.01, 1] (messages, potentials) with the tree-reweighted decoder's usual
// weight (nNodes - 1) / nEdges on a 300x300 grid and its reciprocal.
// Argument: the array length.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/vectorMath.h"

namespace {

using orvel::Index;
using Reals = std::vector<double>;
constexpr double kTreeWeight = 89999.0 / 179400.0;

Reals inputs(Index n, double lo, double hi) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(lo, hi);
  Reals x(static_cast<std::size_t>(n));
  for (double& v : x) v = u(rng);
  return x;
}

void expVector(benchmark::State& state) {
  const Reals x = inputs(state.range(0), -30, 30);
  Reals out(x.size());
  for (auto _ : state) {
    orvel::expArray(x.data(), out.data(), state.range(0));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void expScalar(benchmark::State& state) {
  const Reals x = inputs(state.range(0), -30, 30);
  Reals out(x.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = std::exp(x[k]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <bool reciprocal>
void powVector(benchmark::State& state) {
  const Reals x = inputs(state.range(0), 0.01, 1);
  const double y = reciprocal ? 1 / kTreeWeight : kTreeWeight;
  Reals out(x.size());
  for (auto _ : state) {
    orvel::powArray(x.data(), y, out.data(), state.range(0));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <bool reciprocal>
void powScalar(benchmark::State& state) {
  const Reals x = inputs(state.range(0), 0.01, 1);
  const double y = reciprocal ? 1 / kTreeWeight : kTreeWeight;
  Reals out(x.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = std::pow(x[k], y);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void lengths(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// The console table, then per pair the scalar loop's time over the array
// function's (median where repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      if (!aggregate && run.repetitions > 1) continue;
      times_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nscalar loop time / array function time\n");
    for (const auto& [name, time] : times_) {
      const auto at = name.find("/array");
      if (at == std::string::npos) continue;
      std::string scalar = name;
      scalar.replace(at, 6, "/scalar");
      if (const auto it = times_.find(scalar); it != times_.end())
        std::printf("  %-32s %6.2fx\n", name.c_str(), it->second / time);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(expVector)->Name("exp/array")->Apply(lengths);
BENCHMARK(expScalar)->Name("exp/scalar")->Apply(lengths);
BENCHMARK(powVector<false>)->Name("pow(x,w)/array")->Apply(lengths);
BENCHMARK(powScalar<false>)->Name("pow(x,w)/scalar")->Apply(lengths);
BENCHMARK(powVector<true>)->Name("pow(x,1/w)/array")->Apply(lengths);
BENCHMARK(powScalar<true>)->Name("pow(x,1/w)/scalar")->Apply(lengths);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  namespace vm = orvel::vectorMath;
  std::printf("paths: exp %s, pow %s\n", vm::expPath() == vm::Path::vector ? "vector" : "scalar",
              vm::powPath() == vm::Path::vector ? "vector" : "scalar");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
}
