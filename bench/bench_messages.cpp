// The message-passing kernels against their plain transcriptions, side by
// side in one run: seconds per sweep over a fixed number of sweeps, median of
// several runs, and the ratio; also the kernel with its messages formed by the
// scalar code (the path of CPUs without AVX2, and the code before the vector
// path), interleaved with the others, and the ratio of the two (whole calls,
// median of the runs' ratios with the lowest and highest). For sum-product also the cost of one sweep over
// that of the loopy max-product kernel on the same model, each sweep's cost
// taken as (time of maxIter sweeps - time of 0 sweeps) / maxIter, and the
// seconds of what follows the sweeps (edge beliefs and log Z) once per call;
// its times against the transcription are of a sweep alone, likewise.
//   bench_messages [--runs N] [--quick] [--model K] [--decoder loopy|tree|sum]
//                  [--threads | --sweeps]
// (--model K runs only the K-th model of the list below, from 1). With
// --threads: each kernel on 1, 2, 4 and 8 threads instead (10 sweeps a call,
// the runs of all counts interleaved), its speed-up over one thread (median,
// and the lowest and highest of the runs' ratios), and the machine's memory
// bandwidth on as many threads, read and copy. With --sweeps: one sweep alone
// (calls of twice the model's sweeps less calls of none) with the vector and
// the scalar messages, on one thread, and their ratio.
// Models: 4-connected grids of 300x300 nodes with S = 2, 5, 16 and 1000x1000
// with S = 5; a random sparse graph of 100k nodes, average degree 6, S = 5.
// Potentials uniform in [0.01, 1) from a fixed seed. Edge weights of the
// tree-reweighted decoder, each model both ways: the usual (nNodes - 1) / nEdges
// on every edge (the edge appearance probability of a spanning tree when all
// edges are alike: about 0.5 on a large grid, 1/3 on the random graph), and
// 0.5 on every edge. Too few sweeps
// for any model to converge, so every run does all of them. Each run is also
// checked to give the transcription's beliefs bit for bit.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/arrays.h"
#include "core/threads.h"
#include "kernels/messages/loopyMaxProduct.h"
#include "kernels/messages/loopySumProduct.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "kernels/messages/detail/vectorMessages.h"
#include "tests/models/testModels.h"
#include "tests/reference/loopyMaxProductReference.h"
#include "tests/reference/loopySumProductReference.h"
#include "tests/reference/treeReweightedMaxProductReference.h"

namespace {

using orvel::Index;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

struct Model : orvel::testing::Model {
  std::string name;
  std::int32_t sweeps = 0;
  Reals halfWeights;
};

// nStates, V, E, potentials and both weightings of a model whose edgeEnds is set.
void finishModel(Model& m, std::uint32_t seed) {
  m.nStates.assign(m.nNodes, m.maxState);
  orvel::testing::index(m);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> pot(0.01, 1);
  m.nodePot.resize(Index{m.nNodes} * m.maxState);
  for (double& p : m.nodePot) p = pot(rng);
  m.edgePot.resize(Index{m.maxState} * m.maxState * m.nEdges);
  for (double& p : m.edgePot) p = pot(rng);
  m.weights.assign(m.nEdges, static_cast<double>(m.nNodes - 1) / static_cast<double>(m.nEdges));
  m.halfWeights.assign(m.nEdges, 0.5);
}

Model grid(std::int32_t side, std::int32_t S, std::int32_t sweeps) {
  Model m;
  m.name = std::to_string(side) + "x" + std::to_string(side) + " grid, S=" + std::to_string(S);
  m.nNodes = side * side;
  m.maxState = S;
  m.sweeps = sweeps;
  m.edgeEnds = orvel::testing::gridEdges(side, side);
  finishModel(m, 1000u * side + S);
  return m;
}

Model randomGraph(std::int32_t nNodes, std::int32_t degree, std::int32_t S, std::int32_t sweeps) {
  Model m;
  m.name = "random graph, " + std::to_string(nNodes / 1000) + "k nodes, degree " +
           std::to_string(degree) + ", S=" + std::to_string(S);
  m.nNodes = nNodes;
  m.maxState = S;
  m.sweeps = sweeps;
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int32_t> node(1, nNodes);
  Ints first, second;
  for (Index e = 0; e < Index{nNodes} * degree / 2; ++e) {
    const std::int32_t a = node(rng);
    std::int32_t b = node(rng);
    while (b == a) b = node(rng);
    first.push_back(a), second.push_back(b);
  }
  m.edgeEnds = orvel::testing::edgeList(first, second);
  finishModel(m, 99);
  return m;
}

struct Tables {
  Reals nodeBel, belief, oldMessages, messages, nodeProd, work, edgeBel;
  std::vector<Index> columns;
  double logZ = 0;
};

// Fresh zero-filled outputs and scratch, as the gateway gives them.
Tables tables(const Model& m) {
  const Index M = m.maxState, table = M * 2 * m.nEdges;
  const Index degree = orvel::longestGroup(m.V.data(), m.nNodes);
  return Tables{Reals(Index{m.nNodes} * M), Reals(M * m.nNodes), Reals(table), Reals(table),
                Reals(M), Reals((4 + degree) * M), Reals(M * M * m.nEdges),
                std::vector<Index>(degree)};
}

enum class Decoder {
  loopy, loopyReference, trw, trwReference, trwHalf, trwHalfReference, sum, sumReference
};

// Seconds for one call of `sweeps` sweeps (the model's count by default) on
// up to nThreads threads; the beliefs are left in t.nodeBel.
double timeCall(const Model& m, Decoder d, Tables& t, std::int32_t sweeps = -1,
                int nThreads = 1) {
  t = tables(m);
  const std::int32_t maxIter = sweeps < 0 ? m.sweeps : sweeps;
  const auto start = std::chrono::steady_clock::now();
  switch (d) {
    case Decoder::loopy:
      orvel::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                             m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState, m.nEdges,
                             maxIter, t.nodeBel.data(), t.belief.data(), t.oldMessages.data(),
                             t.messages.data(), t.nodeProd.data(), {}, nThreads);
      break;
    case Decoder::loopyReference:
      orvel::reference::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                                        m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState,
                                        m.nEdges, maxIter, t.nodeBel.data(), t.belief.data(),
                                        t.oldMessages.data(), t.messages.data(),
                                        t.nodeProd.data());
      break;
    case Decoder::trw:
    case Decoder::trwHalf:
      orvel::treeReweightedMaxProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), d == Decoder::trw ? m.weights.data() : m.halfWeights.data(),
          m.nNodes, m.maxState, m.nEdges, maxIter, t.nodeBel.data(),
          t.belief.data(), t.oldMessages.data(), t.messages.data(), t.nodeProd.data(),
          t.work.data(), t.columns.data(), {}, nThreads);
      break;
    case Decoder::sum:
      orvel::loopySumProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                             m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState, m.nEdges,
                             maxIter, t.nodeBel.data(), t.edgeBel.data(), &t.logZ,
                             t.belief.data(), t.oldMessages.data(), t.messages.data(),
                             t.nodeProd.data(), t.work.data(), {}, nThreads);
      break;
    case Decoder::sumReference:
      orvel::reference::loopySumProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                                        m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState,
                                        m.nEdges, maxIter, t.nodeBel.data(), t.edgeBel.data(),
                                        &t.logZ, t.belief.data(), t.oldMessages.data(),
                                        t.messages.data(), t.nodeProd.data(), t.work.data());
      break;
    case Decoder::trwReference:
    case Decoder::trwHalfReference:
      orvel::reference::treeReweightedMaxProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), d == Decoder::trwReference ? m.weights.data() : m.halfWeights.data(),
          m.nNodes, m.maxState, m.nEdges, maxIter, t.nodeBel.data(),
          t.belief.data(), t.oldMessages.data(), t.messages.data(), t.nodeProd.data());
      break;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(Reals v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The thread counts of the thread table, the first the baseline (--counts).
std::vector<int> threadCounts{1, 2, 4, 8};

// Memory bandwidth in GB/s on nThreads threads, best of `runs`: each thread
// sums (read) or copies (copy) its share of a 512 MiB array.
double bandwidth(int nThreads, bool copy, int runs) {
  const Index n = Index{1} << 26;
  static Reals from(n, 1.0), to(n, 0.0);
  double best = 0;
  for (int r = 0; r < runs; ++r) {
    std::vector<double> sums(64, 0.0);
    const auto start = std::chrono::steady_clock::now();
    orvel::parallelFor(nThreads, nThreads, [&](Index k) {
      const Index a = n * k / nThreads, b = n * (k + 1) / nThreads;
      if (copy) {
        std::memcpy(to.data() + a, from.data() + a, (b - a) * sizeof(double));
      } else {
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (Index i = a; i + 3 < b; i += 4)
          s0 += from[i], s1 += from[i + 1], s2 += from[i + 2], s3 += from[i + 3];
        sums[k] = s0 + s1 + s2 + s3;
      }
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A copy reads and writes every byte once.
    const double bytes = static_cast<double>(n) * sizeof(double) * (copy ? 2 : 1);
    if (sums[0] < 0) std::printf("?");
    best = std::max(best, bytes / seconds / 1e9);
  }
  return best;
}

// The decoders on 1, 2, 4 and 8 threads: speed-up over one thread, each
// count's runs interleaved with the others', every result checked against
// one thread's bits.
bool threadTable(const std::vector<Model>& models, int runs, int only, const char* decoder) {
  const std::int32_t sweeps = 10;
  std::printf("%d sweeps a call, %d runs; speed-up over 1 thread: median (lowest..highest)\n",
              sweeps, runs);
  std::printf("%-44s %-16s %9s", "model", "decoder", "1 thread");
  for (const int c : threadCounts)
    if (c > 1) std::printf(" %20d", c);
  std::printf("\n");
  bool allSame = true;
  for (std::size_t k = 0; k < models.size(); ++k) {
    if (only > 0 && static_cast<std::size_t>(only) != k + 1) continue;
    const Model& m = models[k];
    for (const auto [name, kernel] : {std::pair{"loopy", Decoder::loopy},
                                      std::pair{"tree-reweighted", Decoder::trw},
                                      std::pair{"sum-product", Decoder::sum}}) {
      if (*decoder && std::strncmp(name, decoder, std::strlen(decoder)) != 0) continue;
      std::vector<Reals> seconds(threadCounts.size());
      Tables t, one;
      for (int r = 0; r < runs; ++r) {
        for (std::size_t c = 0; c < threadCounts.size(); ++c) {
          seconds[c].push_back(timeCall(m, kernel, c == 0 ? one : t, sweeps, threadCounts[c]));
          if (c > 0)
            allSame = allSame &&
                      std::memcmp(t.nodeBel.data(), one.nodeBel.data(),
                                  t.nodeBel.size() * sizeof(double)) == 0 &&
                      std::memcmp(t.edgeBel.data(), one.edgeBel.data(),
                                  t.edgeBel.size() * sizeof(double)) == 0 &&
                      std::memcmp(&t.logZ, &one.logZ, sizeof(double)) == 0;
        }
      }
      std::printf("%-44s %-16s %8.4fs", m.name.c_str(), name, median(seconds[0]) / sweeps);
      for (std::size_t c = 1; c < threadCounts.size(); ++c) {
        Reals ratio;
        for (int r = 0; r < runs; ++r) ratio.push_back(seconds[0][r] / seconds[c][r]);
        std::printf("   %5.2fx (%4.2f..%4.2f)", median(seconds[0]) / median(seconds[c]),
                    *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()));
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  std::printf("%-61s", "memory bandwidth, GB/s, read (best of 5)");
  for (const int c : threadCounts) std::printf(c == 1 ? " %8.1f" : " %20.1f", bandwidth(c, false, 5));
  std::printf("\n%-61s", "memory bandwidth, GB/s, copy (best of 5)");
  for (const int c : threadCounts) std::printf(c == 1 ? " %8.1f" : " %20.1f", bandwidth(c, true, 5));
  std::printf("\n");
  return allSame;
}

// Seconds of one sweep alone, (time of `sweeps` sweeps - time of 0) / sweeps,
// with the vector messages and with the scalar ones, the calls of both
// interleaved run by run; the ratio is the median of the runs' ratios with
// the lowest and highest, and each run checks the two give the same bits.
bool sweepTable(const std::vector<Model>& models, int runs, int only, const char* decoder) {
  std::printf("%d runs, seconds per sweep (median, lowest..highest); scalar/vector: median of "
              "the runs' ratios (lowest..highest)\n", runs);
  std::printf("%-44s %-16s %8s %31s %31s %22s\n", "model", "decoder", "sweeps", "scalar",
              "vector", "scalar/vector");
  bool allSame = true;
  for (std::size_t k = 0; k < models.size(); ++k) {
    if (only > 0 && static_cast<std::size_t>(only) != k + 1) continue;
    const Model& m = models[k];
    const std::int32_t sweeps = 2 * m.sweeps;
    for (const auto [name, kernel] : {std::pair{"loopy", Decoder::loopy},
                                      std::pair{"tree-reweighted", Decoder::trw},
                                      std::pair{"sum-product", Decoder::sum}}) {
      if (*decoder && std::strncmp(name, decoder, std::strlen(decoder)) != 0) continue;
      Reals scalar, vector, gain;
      Tables narrow, wide, none;
      for (int r = 0; r < runs; ++r) {
        orvel::messages::allowWideMessages(false);
        const double s = (timeCall(m, kernel, narrow, sweeps) - timeCall(m, kernel, none, 0)) / sweeps;
        orvel::messages::allowWideMessages(true);
        const double v = (timeCall(m, kernel, wide, sweeps) - timeCall(m, kernel, none, 0)) / sweeps;
        scalar.push_back(s), vector.push_back(v), gain.push_back(s / v);
        allSame = allSame &&
                  std::memcmp(narrow.nodeBel.data(), wide.nodeBel.data(),
                              wide.nodeBel.size() * sizeof(double)) == 0 &&
                  std::memcmp(narrow.edgeBel.data(), wide.edgeBel.data(),
                              wide.edgeBel.size() * sizeof(double)) == 0 &&
                  std::memcmp(&narrow.logZ, &wide.logZ, sizeof(double)) == 0;
      }
      const auto range = [](const Reals& v) {
        return std::pair{*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
      };
      const auto [s0, s1] = range(scalar);
      const auto [v0, v1] = range(vector);
      const auto [g0, g1] = range(gain);
      std::printf("%-44s %-16s %8d   %.6f (%.6f..%.6f)   %.6f (%.6f..%.6f)   %5.2fx (%4.2f..%4.2f)\n",
                  m.name.c_str(), name, sweeps, median(scalar), s0, s1, median(vector), v0, v1,
                  median(gain), g0, g1);
      std::fflush(stdout);
    }
  }
  // What one thread can stream from memory: the bound of a sweep whose
  // tables do not fit in the caches.
  std::printf("memory bandwidth, GB/s, read, 1 thread (best of 5): %.1f\n", bandwidth(1, false, 5));
  return allSame;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool quick = false;
  int only = 0;
  const char* decoder = "";
  bool threads = false, perSweep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0) threads = true;
    if (std::strcmp(argv[i], "--sweeps") == 0) perSweep = true;
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) only = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--decoder") == 0 && i + 1 < argc) decoder = argv[++i];
    else if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc) {
      threadCounts.clear();
      for (char* c = std::strtok(argv[++i], ","); c != nullptr; c = std::strtok(nullptr, ","))
        threadCounts.push_back(std::max(1, std::atoi(c)));
    }
  }
  std::vector<Model> models;
  if (quick) {
    models.push_back(grid(60, 5, 3));
    models.push_back(grid(20, 16, 10));
  } else {
    models.push_back(grid(300, 2, 3));
    models.push_back(grid(300, 5, 3));
    models.push_back(grid(300, 16, 3));
    models.push_back(grid(1000, 5, 2));
    models.push_back(randomGraph(100000, 6, 5, 3));
  }
  if (perSweep) {
    if (sweepTable(models, runs, only, decoder)) {
      std::printf("every run's vector messages matched the scalar ones' bits\n");
      return 0;
    }
    std::printf("MISMATCH: the vector messages' results differ from the scalar ones'\n");
    return 1;
  }
  if (threads) {
    if (threadTable(models, runs, only, decoder)) {
      std::printf("every run on several threads matched one thread's bits\n");
      return 0;
    }
    std::printf("MISMATCH: beliefs on several threads differ from one thread's\n");
    return 1;
  }
  std::printf("median of %d runs, seconds per sweep; scalar: the kernel with its scalar messages, "
              "scalar/kernel (whole calls): median of the runs' ratios (lowest..highest)\n", runs);
  std::printf("%-44s %-16s %12s %12s %12s %8s %22s %14s %10s\n", "model", "decoder",
              "transcribed", "scalar", "kernel", "ratio", "scalar/kernel", "sweep/loopy's",
              "after");
  bool allSame = true;
  for (std::size_t k = 0; k < models.size(); ++k) {
    if (only > 0 && static_cast<std::size_t>(only) != k + 1) continue;
    const Model& m = models[k];
    for (const auto [name, kernel, oracle] :
         {std::tuple{"loopy", Decoder::loopy, Decoder::loopyReference},
          std::tuple{"tree-reweighted", Decoder::trw, Decoder::trwReference},
          std::tuple{"tree-rew. w=0.5", Decoder::trwHalf, Decoder::trwHalfReference},
          std::tuple{"sum-product", Decoder::sum, Decoder::sumReference}}) {
      if (*decoder && std::strncmp(name, decoder, std::strlen(decoder)) != 0) continue;
      Reals slow, fast, scalar, sumSweep, maxSweep, after, slowSweep;
      Tables t, want, other;
      for (int r = 0; r < runs; ++r) {
        slow.push_back(timeCall(m, oracle, want) / m.sweeps);
        orvel::messages::allowWideMessages(false);
        scalar.push_back(timeCall(m, kernel, other) / m.sweeps);
        orvel::messages::allowWideMessages(true);
        allSame = allSame && std::memcmp(other.nodeBel.data(), want.nodeBel.data(),
                                         other.nodeBel.size() * sizeof(double)) == 0;
        fast.push_back(timeCall(m, kernel, t) / m.sweeps);
        // One sweep of each against the loopy max-product kernel, same round.
        if (kernel == Decoder::sum) {
          const double none = timeCall(m, Decoder::sum, other, 0);
          sumSweep.push_back((fast.back() * m.sweeps - none) / m.sweeps);
          slowSweep.push_back((slow.back() * m.sweeps - timeCall(m, oracle, other, 0)) / m.sweeps);
          after.push_back(none);
          maxSweep.push_back((timeCall(m, Decoder::loopy, other) - timeCall(m, Decoder::loopy, other, 0)) /
                             m.sweeps);
        }
        const bool same =
            std::memcmp(t.nodeBel.data(), want.nodeBel.data(), t.nodeBel.size() * sizeof(double)) == 0 &&
            std::memcmp(t.edgeBel.data(), want.edgeBel.data(), t.edgeBel.size() * sizeof(double)) == 0 &&
            std::memcmp(&t.logZ, &want.logZ, sizeof(double)) == 0;
        allSame = allSame && same;
      }
      // Scalar messages against vector ones: whole calls.
      Reals gain;
      for (int r = 0; r < runs; ++r) gain.push_back(scalar[r] / fast[r]);
      // Sum-product: sweeps alone, the part after them apart.
      if (!sumSweep.empty()) slow = slowSweep, fast = sumSweep;
      std::printf("%-44s %-16s %12.5f %12.5f %12.5f %7.2fx   %5.2fx (%4.2f..%4.2f)",
                  m.name.c_str(), name, median(slow), median(scalar), median(fast),
                  median(slow) / median(fast), median(gain),
                  *std::min_element(gain.begin(), gain.end()),
                  *std::max_element(gain.begin(), gain.end()));
      if (!sumSweep.empty())
        std::printf(" %13.2fx %10.4f", median(sumSweep) / median(maxSweep), median(after));
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  if (!allSame) {
    std::printf("MISMATCH: a kernel's beliefs differ from its transcription's\n");
    return 1;
  }
  std::printf("every run matched its transcription bit for bit\n");
  return 0;
}
