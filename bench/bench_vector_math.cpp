// The array exp and pow against a loop of the C library's scalar calls, side
// by side in one run, and the ratio:
//   bench_vector_math [--benchmark_repetitions=N] [--benchmark_filter=...]
// exp: x uniform in [-30, 30] (scores of potentials); pow: x uniform in
// [0.01, 1] (messages, potentials) with the tree-reweighted decoder's usual
// weight (nNodes - 1) / nEdges on a 300x300 grid and its reciprocal.
// Argument: the array length (2, 5, 16: one node's states in a decoder).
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

// Times kernel(x, out, n) on x uniform in [lo, hi].
template <typename Kernel>
void timeOver(benchmark::State& state, double lo, double hi, Kernel kernel) {
  const Index n = state.range(0);
  const Reals x = inputs(n, lo, hi);
  Reals out(x.size());
  for (auto _ : state) {
    kernel(x.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void expArrayCall(const double* x, double* out, Index n) { orvel::expArray(x, out, n); }
void expLoop(const double* x, double* out, Index n) {
  for (Index k = 0; k < n; ++k) out[k] = std::exp(x[k]);
}
template <double y>
void powArrayCall(const double* x, double* out, Index n) { orvel::powArray(x, y, out, n); }
template <double y>
void powLoop(const double* x, double* out, Index n) {
  for (Index k = 0; k < n; ++k) out[k] = std::pow(x[k], y);
}

void lengths(benchmark::internal::Benchmark* b) {
  b->Arg(2)->Arg(5)->Arg(16)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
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

constexpr double kExpLo = -30, kExpHi = 30, kPowLo = 0.01, kPowHi = 1;
BENCHMARK_CAPTURE(timeOver, array, kExpLo, kExpHi, expArrayCall)->Name("exp/array")->Apply(lengths);
BENCHMARK_CAPTURE(timeOver, scalar, kExpLo, kExpHi, expLoop)->Name("exp/scalar")->Apply(lengths);
BENCHMARK_CAPTURE(timeOver, array, kPowLo, kPowHi, powArrayCall<kTreeWeight>)
    ->Name("pow(x,w)/array")->Apply(lengths);
BENCHMARK_CAPTURE(timeOver, scalar, kPowLo, kPowHi, powLoop<kTreeWeight>)
    ->Name("pow(x,w)/scalar")->Apply(lengths);
BENCHMARK_CAPTURE(timeOver, array, kPowLo, kPowHi, powArrayCall<1 / kTreeWeight>)
    ->Name("pow(x,1/w)/array")->Apply(lengths);
BENCHMARK_CAPTURE(timeOver, scalar, kPowLo, kPowHi, powLoop<1 / kTreeWeight>)
    ->Name("pow(x,1/w)/scalar")->Apply(lengths);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  namespace vm = orvel::vectorMath;
  std::printf("paths: exp %s, pow %s\n", vm::expPath() == vm::Path::vector ? "vector" : "scalar",
              vm::powPath() == vm::Path::vector ? "vector" : "scalar");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
}
