// The message-passing decoders against their plain transcriptions, side by
// side in one run: seconds per sweep over a fixed number of sweeps, median of
// several runs, and the ratio.
//   bench_messages [--runs N] [--quick] [--model K] [--decoder loopy|tree-reweighted]
// (--model K runs only the K-th model of the list below, from 1).
// Models: 4-connected grids of 300x300 nodes with S = 2, 5, 16 and 1000x1000
// with S = 5; a random sparse graph of 100k nodes, average degree 6, S = 5.
// Potentials uniform in [0.01, 1) from a fixed seed. Edge weights of the
// tree-reweighted decoder: 0.5 on every grid edge (about the edge appearance
// probability of a spanning tree of a 4-connected grid), (nNodes - 1) / nEdges
// = 1/3 on the random graph, the same for a graph whose edges are all alike. Too few sweeps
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
#include "kernels/messages/loopyMaxProduct.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "tests/models/testModels.h"
#include "tests/reference/loopyMaxProductReference.h"
#include "tests/reference/treeReweightedMaxProductReference.h"

namespace {

using orvel::Index;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

struct Model : orvel::testing::Model {
  std::string name;
  std::int32_t sweeps = 0;
};

// nStates, V, E, potentials and weights of a model whose edgeEnds is set.
void finishModel(Model& m, std::uint32_t seed, double weight) {
  m.nStates.assign(m.nNodes, m.maxState);
  orvel::testing::index(m);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> pot(0.01, 1);
  m.nodePot.resize(Index{m.nNodes} * m.maxState);
  for (double& p : m.nodePot) p = pot(rng);
  m.edgePot.resize(Index{m.maxState} * m.maxState * m.nEdges);
  for (double& p : m.edgePot) p = pot(rng);
  m.weights.assign(m.nEdges, weight);
}

Model grid(std::int32_t side, std::int32_t S, std::int32_t sweeps) {
  Model m;
  m.name = std::to_string(side) + "x" + std::to_string(side) + " grid, S=" + std::to_string(S);
  m.nNodes = side * side;
  m.maxState = S;
  m.sweeps = sweeps;
  m.edgeEnds = orvel::testing::gridEdges(side, side);
  finishModel(m, 1000u * side + S, 0.5);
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
  finishModel(m, 99, static_cast<double>(nNodes - 1) / static_cast<double>(first.size()));
  return m;
}

struct Tables {
  Reals nodeBel, belief, oldMessages, messages, nodeProd, work;
  std::vector<Index> columns;
};

// Fresh zero-filled outputs and scratch, as the gateway gives them.
Tables tables(const Model& m) {
  const Index M = m.maxState, table = M * 2 * m.nEdges;
  const Index degree = orvel::longestGroup(m.V.data(), m.nNodes);
  return Tables{Reals(Index{m.nNodes} * M), Reals(M * m.nNodes), Reals(table), Reals(table),
                Reals(M), Reals((4 + degree) * M), std::vector<Index>(degree)};
}

enum class Decoder { loopy, loopyReference, trw, trwReference };

// Seconds for one call; the beliefs are left in t.nodeBel.
double timeCall(const Model& m, Decoder d, Tables& t) {
  t = tables(m);
  const auto start = std::chrono::steady_clock::now();
  switch (d) {
    case Decoder::loopy:
      orvel::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                             m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState, m.nEdges,
                             m.sweeps, t.nodeBel.data(), t.belief.data(), t.oldMessages.data(),
                             t.messages.data(), t.nodeProd.data());
      break;
    case Decoder::loopyReference:
      orvel::reference::loopyMaxProduct(m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(),
                                        m.nStates.data(), m.V.data(), m.E.data(), m.nNodes, m.maxState,
                                        m.nEdges, m.sweeps, t.nodeBel.data(), t.belief.data(),
                                        t.oldMessages.data(), t.messages.data(),
                                        t.nodeProd.data());
      break;
    case Decoder::trw:
      orvel::treeReweightedMaxProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), m.weights.data(), m.nNodes, m.maxState, m.nEdges, m.sweeps, t.nodeBel.data(),
          t.belief.data(), t.oldMessages.data(), t.messages.data(), t.nodeProd.data(),
          t.work.data(), t.columns.data());
      break;
    case Decoder::trwReference:
      orvel::reference::treeReweightedMaxProduct(
          m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(), m.V.data(),
          m.E.data(), m.weights.data(), m.nNodes, m.maxState, m.nEdges, m.sweeps, t.nodeBel.data(),
          t.belief.data(), t.oldMessages.data(), t.messages.data(), t.nodeProd.data());
      break;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(Reals v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool quick = false;
  int only = 0;
  const char* decoder = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) only = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--decoder") == 0 && i + 1 < argc) decoder = argv[++i];
  }
  std::vector<Model> models;
  if (quick) {
    models.push_back(grid(60, 5, 3));
  } else {
    models.push_back(grid(300, 2, 3));
    models.push_back(grid(300, 5, 3));
    models.push_back(grid(300, 16, 3));
    models.push_back(grid(1000, 5, 2));
    models.push_back(randomGraph(100000, 6, 5, 3));
  }
  std::printf("median of %d runs, seconds per sweep\n", runs);
  std::printf("%-44s %-16s %12s %12s %8s\n", "model", "decoder", "transcribed", "kernel", "ratio");
  bool allSame = true;
  for (std::size_t k = 0; k < models.size(); ++k) {
    if (only > 0 && static_cast<std::size_t>(only) != k + 1) continue;
    const Model& m = models[k];
    for (const auto [name, kernel, oracle] :
         {std::tuple{"loopy", Decoder::loopy, Decoder::loopyReference},
          std::tuple{"tree-reweighted", Decoder::trw, Decoder::trwReference}}) {
      if (*decoder && std::strcmp(decoder, name) != 0) continue;
      Reals slow, fast;
      Tables t, want;
      for (int r = 0; r < runs; ++r) {
        slow.push_back(timeCall(m, oracle, want) / m.sweeps);
        fast.push_back(timeCall(m, kernel, t) / m.sweeps);
        const bool same = std::memcmp(t.nodeBel.data(), want.nodeBel.data(),
                                      t.nodeBel.size() * sizeof(double)) == 0;
        allSame = allSame && same;
      }
      std::printf("%-44s %-16s %12.5f %12.5f %7.2fx\n", m.name.c_str(), name, median(slow),
                  median(fast), median(slow) / median(fast));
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
