// The compiled move loops against plain transcriptions over the same min-cut
// library, side by side in one run on compact energy models:
//   expansion  the compiled loop (alphaExpansion) against a plain expansion
//              loop: each move's tables made from the model, folded, and cut
//              on a fresh s-t graph of every node and edge, the same sweeps
//              and the same rule for making and skipping moves (so the same
//              labelling);
//   flow kept  the expansion loop with a graph per state that keeps its flow
//              and search trees from one sweep to the next (an option);
//   shrink     the compiled expansion-shrink loop, as it runs (its one
//              graph's flow kept from move to move) and with every cut
//              afresh, against a plain alpha-beta swap loop: for each pair
//              a < b the nodes in a or b choose between them on a fresh
//              graph of those nodes, until a sweep lowers nothing.
// Each pass runs every loop once, alternating; the table gives the median
// time of each and, per ratio, the median and range over the passes.
//   bench_moves [--runs N] [--only NAME]
// Models: noisy Potts images of maxState levels (a disc pattern, Gaussian data term,
// weight 1.2 per edge) and stereo-like models of the sizes of three
// well-known stereo pairs (a textured image seen at a slanted disparity with
// rectangles in front, absolute-difference data term):
//   tsukuba 384x288, 16 labels, 20*min(2,|a-b|); venus 434x383, 20 labels,
//   50*min(7,(a-b)^2); teddy 450x375, 60 labels, 10*min(1,|a-b|).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/texture.h"
#include "kernels/mincut/minCutGraph.h"
#include "kernels/moves/alphaExpansion.h"
#include "kernels/moves/expandShrinkLoop.h"
#include "kernels/moves/foldEdgeEnergies.h"
#include "tests/models/compactModels.h"

namespace {

using orvel::Index;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

// A compact model (tests/models) with its picture's size and a start.
struct Model : orvel::testing::CompactModelData {
  std::string name;
  std::int32_t rows = 0, cols = 0;
  Ints start;  // each node's cheapest state
  Model() { nTables = 1; }
  double edge(Index e, Index u, Index v) const {
    return edgeWeight[e] * edgeTables[u + maxState * v];
  }
  double node(Index n, Index s) const { return nodeEnergy[n + nNodes * s]; }
};

// 4-neighbour grid edges (node y + rows*x), the shared table and weights 1.
void gridEdges(Model& m) {
  Ints first, second;
  for (std::int32_t x = 0; x < m.cols; ++x)
    for (std::int32_t y = 0; y < m.rows; ++y) {
      const std::int32_t n = y + m.rows * x;
      if (y + 1 < m.rows) first.push_back(n + 1), second.push_back(n + 2);
      if (x + 1 < m.cols) first.push_back(n + 1), second.push_back(n + m.rows + 1);
    }
  m.edgeEnds = first;
  m.edgeEnds.insert(m.edgeEnds.end(), second.begin(), second.end());
  m.edgeTable.assign(first.size(), 1);
  m.edgeWeight.assign(first.size(), 1.0);
}

void cheapestStart(Model& m) {
  m.start.resize(static_cast<std::size_t>(m.nNodes));
  for (Index i = 0; i < m.nNodes; ++i) {
    Index best = 0;
    for (Index s = 1; s < m.maxState; ++s)
      if (m.node(i, s) < m.node(i, best)) best = s;
    m.start[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(best + 1);
  }
}

Model pottsImage(std::int32_t side, std::int32_t maxState, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 0.35);
  Model m;
  m.name = std::to_string(side) + "x" + std::to_string(side) + " Potts";
  m.rows = m.cols = side, m.maxState = maxState, m.nNodes = side * side;
  Ints truth(static_cast<std::size_t>(m.nNodes), 0);
  for (int k = 0; k < 6; ++k) {
    const double cr = side * unit(rng), cc = side * unit(rng), rad = side * (0.1 + 0.15 * unit(rng));
    const std::int32_t level = std::min(1 + k % (maxState - 1), maxState - 1);
    for (std::int32_t x = 0; x < side; ++x)
      for (std::int32_t y = 0; y < side; ++y)
        if ((y - cr) * (y - cr) + (x - cc) * (x - cc) < rad * rad) truth[y + side * x] = level;
  }
  m.nodeEnergy.resize(static_cast<std::size_t>(m.nNodes) * maxState);
  for (Index i = 0; i < m.nNodes; ++i) {
    const double v = double(truth[i]) / (maxState - 1) + noise(rng);
    for (Index s = 0; s < maxState; ++s) {
      const double d = v - double(s) / (maxState - 1);
      m.nodeEnergy[i + m.nNodes * s] = d * d / (2 * 0.35 * 0.35);
    }
  }
  m.edgeTables.resize(static_cast<std::size_t>(maxState * maxState));
  for (Index a = 0; a < maxState; ++a)
    for (Index b = 0; b < maxState; ++b) m.edgeTables[a + maxState * b] = a == b ? 0 : 1.2;
  gridEdges(m);
  cheapestStart(m);
  return m;
}

Model stereo(const char* name, std::int32_t W, std::int32_t H, std::int32_t D, bool quadratic,
             double lambda, double cap, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  Model m;
  m.name = name;
  m.rows = H, m.cols = W, m.maxState = D, m.nNodes = W * H;
  const Reals left = bench::texture(W, H, rng);
  Reals right(static_cast<std::size_t>(W * H), -1);
  Ints disparity(static_cast<std::size_t>(W * H));
  for (std::int32_t x = 0; x < W; ++x)
    for (std::int32_t y = 0; y < H; ++y) disparity[y + H * x] = D / 5 + (D / 5) * y / H;
  for (int k = 0; k < 3; ++k) {
    const auto x0 = std::int32_t(unit(rng) * W * 0.6), y0 = std::int32_t(unit(rng) * H * 0.6);
    for (std::int32_t x = x0; x < x0 + W / 4; ++x)
      for (std::int32_t y = y0; y < y0 + H / 3; ++y)
        disparity[y + H * x] = std::min(D / 2 + k * (D / 6), D - 1);
  }
  for (std::int32_t d = 0; d < D; ++d)  // nearer surfaces drawn last
    for (std::int32_t x = d; x < W; ++x)
      for (std::int32_t y = 0; y < H; ++y)
        if (disparity[y + H * x] == d) right[y + H * (x - d)] = left[y + H * x];
  for (auto& v : right)
    v = v < 0 ? std::round(255 * unit(rng)) : std::clamp(v + std::round(6 * (unit(rng) - 0.5)), 0.0, 255.0);
  m.nodeEnergy.resize(static_cast<std::size_t>(m.nNodes) * D);
  for (std::int32_t x = 0; x < W; ++x)
    for (std::int32_t y = 0; y < H; ++y)
      for (std::int32_t d = 0; d < D; ++d)
        m.nodeEnergy[(y + H * x) + Index{m.nNodes} * d] =
            std::min(std::fabs(left[y + H * x] - right[y + H * std::max(x - d, 0)]), 30.0);
  m.edgeTables.resize(static_cast<std::size_t>(D * D));
  for (std::int32_t a = 0; a < D; ++a)
    for (std::int32_t b = 0; b < D; ++b) {
      const double dist = std::abs(a - b);
      m.edgeTables[a + D * b] = lambda * std::min(quadratic ? dist * dist : dist, cap);
    }
  gridEdges(m);
  cheapestStart(m);
  return m;
}

void graphError(const char* what) {
  std::fprintf(stderr, "min-cut graph: %s\n", what);
  std::exit(1);
}

double energyOf(const Model& m, const Ints& y) {
  if (y.empty()) return NAN;  // a loop not run
  double nodeSum = 0, edgeSum = 0;
  for (Index i = 0; i < m.nNodes; ++i) nodeSum += m.node(i, y[i] - 1);
  for (Index e = 0; e < m.nEdges(); ++e)
    edgeSum += m.edge(e, y[m.edgeEnds[e] - 1] - 1, y[m.edgeEnds[e + m.nEdges()] - 1] - 1);
  return nodeSum + edgeSum;
}

// The plain expansion loop: the compiled loop's sweeps and rules, written
// the straightforward way.
Ints plainExpansion(const Model& m, std::int32_t maxSweeps) {
  const Index n = m.nNodes, nEdges = m.nEdges(), maxState = m.maxState;
  Ints y = m.start;
  std::vector<char> exhausted(static_cast<std::size_t>(maxState), 0);
  for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
    for (std::int32_t s = 0; s < maxState; ++s) {
      if (exhausted[s]) continue;
      Reals mn(2 * static_cast<std::size_t>(n)), me(4 * static_cast<std::size_t>(nEdges));
      std::vector<std::uint8_t> choice(static_cast<std::size_t>(n));
      for (Index i = 0; i < n; ++i) mn[i] = m.node(i, s), mn[i + n] = m.node(i, y[i] - 1);
      for (Index e = 0; e < nEdges; ++e) {
        const Index s1 = y[m.edgeEnds[e] - 1] - 1, s2 = y[m.edgeEnds[e + nEdges] - 1] - 1;
        me[4 * e] = m.edge(e, s, s), me[4 * e + 1] = m.edge(e, s1, s);
        me[4 * e + 2] = m.edge(e, s, s2), me[4 * e + 3] = m.edge(e, s1, s2);
      }
      orvel::foldEdgeEnergies(mn.data(), m.nNodes, me.data(), m.edgeEnds.data(), m.nEdges());
      orvel::MinCutGraph cut(m.nNodes, m.nEdges(), graphError);
      orvel::MoveCutResult r;
      cut.solve(mn.data(), me.data(), m.edgeEnds.data(), m.nNodes, m.nEdges(), choice.data(), &r);
      bool changes = false;
      for (Index i = 0; i < n; ++i) changes = changes || (choice[i] == 1 && y[i] != s + 1);
      if (r.delta < 0 && changes) {
        for (Index i = 0; i < n; ++i)
          if (choice[i] == 1) y[i] = s + 1;
        std::fill(exhausted.begin(), exhausted.end(), 0);
        exhausted[s] = r.nDropped == 0;
      } else {
        exhausted[s] = 1;
      }
    }
    if (std::all_of(exhausted.begin(), exhausted.end(), [](char x) { return x != 0; })) break;
  }
  return y;
}

// The plain expansion loop again, each move's fresh graph only over the
// nodes whose choice the move can change (those not in s); an edge to a
// node in s is a term of its other end, an edge between two nodes in s a
// constant. What a smaller graph alone buys.
Ints plainReducedExpansion(const Model& m, std::int32_t maxSweeps) {
  const Index n = m.nNodes, nEdges = m.nEdges(), maxState = m.maxState;
  Ints y = m.start, local(static_cast<std::size_t>(n)), active, ends;
  std::vector<Index> activeEdges;
  std::vector<char> exhausted(static_cast<std::size_t>(maxState), 0);
  for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
    for (std::int32_t s = 0; s < maxState; ++s) {
      if (exhausted[s]) continue;
      active.clear();
      for (Index i = 0; i < n; ++i) {
        local[i] = y[i] == s + 1 ? -1 : static_cast<std::int32_t>(active.size());
        if (local[i] >= 0) active.push_back(static_cast<std::int32_t>(i));
      }
      const Index na = static_cast<Index>(active.size());
      Reals mn(2 * static_cast<std::size_t>(na)), me;
      for (Index k = 0; k < na; ++k)
        mn[k] = m.node(active[k], s), mn[k + na] = m.node(active[k], y[active[k]] - 1);
      activeEdges.clear();
      for (Index e = 0; e < nEdges; ++e) {
        const Index i = m.edgeEnds[e] - 1, j = m.edgeEnds[e + nEdges] - 1;
        const Index s1 = y[i] - 1, s2 = y[j] - 1;
        if (local[i] >= 0 && local[j] >= 0) {
          activeEdges.push_back(e);
          me.insert(me.end(), {m.edge(e, s, s), m.edge(e, s1, s), m.edge(e, s, s2), m.edge(e, s1, s2)});
        } else if (local[i] >= 0) {
          mn[local[i]] += m.edge(e, s, s), mn[local[i] + na] += m.edge(e, s1, s);
        } else if (local[j] >= 0) {
          mn[local[j]] += m.edge(e, s, s), mn[local[j] + na] += m.edge(e, s, s2);
        }
      }
      const auto nae = static_cast<std::int32_t>(activeEdges.size());
      ends.resize(2 * static_cast<std::size_t>(nae));
      for (Index k = 0; k < nae; ++k) {
        ends[k] = local[m.edgeEnds[activeEdges[k]] - 1] + 1;
        ends[k + nae] = local[m.edgeEnds[activeEdges[k] + nEdges] - 1] + 1;
      }
      orvel::foldEdgeEnergies(mn.data(), static_cast<std::int32_t>(na), me.data(), ends.data(), nae);
      orvel::MinCutGraph cut(static_cast<std::int32_t>(na), nae, graphError);
      std::vector<std::uint8_t> choice(static_cast<std::size_t>(na));
      orvel::MoveCutResult r;
      cut.solve(mn.data(), me.data(), ends.data(), static_cast<std::int32_t>(na), nae, choice.data(),
                &r);
      bool changes = false;
      for (Index k = 0; k < na; ++k) changes = changes || choice[k] == 1;
      if (r.delta < 0 && changes) {
        for (Index k = 0; k < na; ++k)
          if (choice[k] == 1) y[active[k]] = s + 1;
        std::fill(exhausted.begin(), exhausted.end(), 0);
        exhausted[s] = r.nDropped == 0;
      } else {
        exhausted[s] = 1;
      }
    }
    if (std::all_of(exhausted.begin(), exhausted.end(), [](char x) { return x != 0; })) break;
  }
  return y;
}

// The plain alpha-beta swap loop: for each pair a < b, the nodes in a or b
// choose a (choice 1) or b (choice 2); an edge to a node outside the pair is
// a term of its one end. Made when the move's change is negative; ends after
// a sweep that makes no move.
Ints plainSwap(const Model& m, std::int32_t maxSweeps) {
  const Index n = m.nNodes, nEdges = m.nEdges(), maxState = m.maxState;
  Ints y = m.start, local(static_cast<std::size_t>(n), -1), active, ends;
  std::vector<Index> activeEdges;
  for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
    bool made = false;
    for (std::int32_t a = 0; a < maxState; ++a)
      for (std::int32_t b = a + 1; b < maxState; ++b) {
        active.clear();
        for (Index i = 0; i < n; ++i)
          if (y[i] == a + 1 || y[i] == b + 1) {
            local[i] = static_cast<std::int32_t>(active.size());
            active.push_back(static_cast<std::int32_t>(i));
          } else {
            local[i] = -1;
          }
        if (active.empty()) continue;
        const Index na = static_cast<Index>(active.size());
        Reals mn(2 * static_cast<std::size_t>(na));
        for (Index k = 0; k < na; ++k) mn[k] = m.node(active[k], a), mn[k + na] = m.node(active[k], b);
        activeEdges.clear();
        Reals me;
        for (Index e = 0; e < nEdges; ++e) {
          const Index i = m.edgeEnds[e] - 1, j = m.edgeEnds[e + nEdges] - 1;
          const bool ai = local[i] >= 0, aj = local[j] >= 0;
          if (ai && aj) {
            activeEdges.push_back(e);
            me.insert(me.end(), {m.edge(e, a, a), m.edge(e, b, a), m.edge(e, a, b), m.edge(e, b, b)});
          } else if (ai) {
            mn[local[i]] += m.edge(e, a, y[j] - 1), mn[local[i] + na] += m.edge(e, b, y[j] - 1);
          } else if (aj) {
            mn[local[j]] += m.edge(e, y[i] - 1, a), mn[local[j] + na] += m.edge(e, y[i] - 1, b);
          }
        }
        const auto nae = static_cast<std::int32_t>(activeEdges.size());
        ends.resize(2 * static_cast<std::size_t>(nae));
        for (Index k = 0; k < nae; ++k) {
          ends[k] = local[m.edgeEnds[activeEdges[k]] - 1] + 1;
          ends[k + nae] = local[m.edgeEnds[activeEdges[k] + nEdges] - 1] + 1;
        }
        orvel::foldEdgeEnergies(mn.data(), static_cast<std::int32_t>(na), me.data(), ends.data(), nae);
        orvel::MinCutGraph cut(static_cast<std::int32_t>(na), nae, graphError);
        std::vector<std::uint8_t> choice(static_cast<std::size_t>(na));
        orvel::MoveCutResult r;
        cut.solve(mn.data(), me.data(), ends.data(), static_cast<std::int32_t>(na), nae,
                  choice.data(), &r);
        // delta is against every active node on b; the change is against y.
        Ints candidate = y;
        for (Index k = 0; k < na; ++k) candidate[active[k]] = choice[k] == 1 ? a + 1 : b + 1;
        if (candidate != y && energyOf(m, candidate) < energyOf(m, y)) {
          y = candidate;
          made = true;
        }
      }
    if (!made) break;
  }
  return y;
}

struct Loop {
  const char* name;
  Ints (*run)(const Model&, std::int32_t);
};

template <bool shrink, bool keepFlow = false>
Ints compiled(const Model& m, std::int32_t maxSweeps) {
  const Index n = m.nNodes, maxState = m.maxState;
  Ints y = m.start, labels(static_cast<std::size_t>(n));
  Reals moveNode(2 * static_cast<std::size_t>(n)), moveEdge(4 * static_cast<std::size_t>(m.nEdges()));
  std::vector<std::uint8_t> choice(static_cast<std::size_t>(n)),
      exhausted(static_cast<std::size_t>(shrink ? maxState * maxState : maxState));
  const orvel::MoveLoopScratch z{nullptr,       nullptr,          nullptr,       moveNode.data(),
                                 moveEdge.data(), labels.data(), choice.data(), exhausted.data()};
  orvel::MoveTrace trace;
  const orvel::MoveCuts cuts = orvel::minCutGraphs(graphError);
  const orvel::RunReport r =
      shrink ? orvel::expandShrinkLoop(m.view(), y.data(), maxSweeps, {}, cuts, z, &trace,
                                       {false, false, keepFlow})
             : orvel::alphaExpansion(m.view(), y.data(), maxSweeps, {}, cuts, z, &trace,
                                     {false, keepFlow});
  if (r.cancelled || r.notFinite || r.outOfMemory) graphError("the loop did not end normally");
  return y;
}

double seconds(const Model& m, const Loop& loop, Ints* y) {
  const auto t0 = std::chrono::steady_clock::now();
  *y = loop.run(m, 100);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t k = v.size() / 2;
  return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string only;
  int loopOnly = -1;  // time one loop alone (for a profiler), 0-based
  for (int k = 1; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--runs")) runs = std::max(1, std::atoi(argv[k + 1]));
    if (!std::strcmp(argv[k], "--only")) only = argv[k + 1];
    if (!std::strcmp(argv[k], "--loop")) loopOnly = std::atoi(argv[k + 1]);
  }
  std::vector<Model> models;
  for (std::int32_t side : {128, 256})
    for (std::int32_t maxState : {4, 8, 16}) models.push_back(pottsImage(side, maxState, 1));
  models.push_back(stereo("384x288 tr. linear", 384, 288, 16, false, 20, 2, 1));
  models.push_back(stereo("434x383 tr. quadratic", 434, 383, 20, true, 50, 7, 1));
  models.push_back(stereo("450x375 Potts-like", 450, 375, 60, false, 10, 1, 1));

  const Loop loops[] = {{"plain expansion", plainExpansion},
                        {"expansion", compiled<false>},
                        {"expansion, flow kept", compiled<false, true>},
                        {"plain swap", plainSwap},
                        {"expansion-shrink, fresh cuts", compiled<true>},
                        {"expansion-shrink (flow kept)", compiled<true, true>},
                        {"plain expansion, reduced graphs", plainReducedExpansion}};
  constexpr int nLoops = 7;
  std::printf("%d passes; median seconds per loop; ratios: median (range) over the passes\n", runs);
  std::printf("%-22s %6s %9s %9s %9s %18s %18s %9s %9s %9s %18s %18s %11s %11s %11s %11s %11s %18s\n",
              "model", "states", "plain exp", "expansion", "flow kept", "plain/expansion",
              "plain/flow kept", "swap", "exp-shrink", "kept", "exp-shrink/swap", "kept/swap",
              "E expansion", "E kept", "E swap", "E exp-shr", "E kept", "plain/reduced");
  const auto ratio = [&](const std::vector<std::vector<double>>& t, int num, int den) {
    std::vector<double> r;
    for (int k = 0; k < runs; ++k) r.push_back(t[num][k] / t[den][k]);
    char text[64];
    std::snprintf(text, sizeof text, "%5.2fx (%4.2f-%4.2f)", median(r),
                  *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
    return std::string(text);
  };
  for (const Model& m : models) {
    if (!only.empty() && m.name.find(only) == std::string::npos) continue;
    std::vector<std::vector<double>> t(nLoops);
    std::vector<Ints> y(nLoops);
    for (int r = 0; r < runs; ++r)
      for (int j = 0; j < nLoops; ++j)
        t[j].push_back(loopOnly < 0 || loopOnly == j ? seconds(m, loops[j], &y[j]) : 1.0);
    if (y[0] != y[1]) std::printf("  (plain and compiled expansion give different labellings)\n");
    if (y[1] != y[2]) std::printf("  (expansion with the flow kept gives another labelling)\n");
    if (y[4] != y[5]) std::printf("  (expansion-shrink with the flow kept gives another labelling)\n");
    if (y[0] != y[6] && loopOnly < 0)
      std::printf("  (reduced graphs give another labelling, energy %.6f against %.6f)\n",
                  energyOf(m, y[6]), energyOf(m, y[0]));
    std::printf(
        "%-22s %6d %9.4f %9.4f %9.4f %18s %18s %9.4f %9.4f %9.4f %18s %18s %11.1f %11.1f %11.1f "
        "%11.1f %11.1f %18s\n",
        m.name.c_str(), m.maxState, median(t[0]), median(t[1]), median(t[2]), ratio(t, 0, 1).c_str(),
        ratio(t, 0, 2).c_str(), median(t[3]), median(t[4]), median(t[5]), ratio(t, 4, 3).c_str(),
        ratio(t, 5, 3).c_str(), energyOf(m, y[1]), energyOf(m, y[2]), energyOf(m, y[3]),
        energyOf(m, y[4]), energyOf(m, y[5]), ratio(t, 0, 6).c_str());
    std::fflush(stdout);
  }
  return 0;
}
