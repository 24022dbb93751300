// The energy-domain decoders against a plain transcription of the same
// algorithms (sequential tree-reweighted message passing and min-sum loopy
// propagation with the textbook O(S) distance transforms, or the O(S^2)
// minimum for other tables), side by side in one process: seconds per
// iteration, median and range over repeats (kernel and transcription
// alternating), the ratio transcription / kernel (above 1: the kernel is
// faster), the kernel on teams of threads, and the bound after 10 and 100
// iterations and at the stop rule.
//   bench_energy [--runs N] [--model NAME] [--threads LIST] [--memory]
// --memory decodes the teddy-sized model with the kernel alone and prints the
// process's peak resident memory.
//
// Models, generated at the sizes and kinds of well-known stereo, denoising
// and photomontage instances:
//   tsukuba  384x288, 16 labels: 20*min(2,|a-b|), weight 2 where the gradient < 8
//   venus    434x383, 20 labels: 50*min(7,(a-b)^2), weight 1
//   teddy    450x375, 60 labels: 10*min(1,|a-b|) (Potts), weight 3 where the gradient < 10
//   penguin  122x179, 256 labels: 25*min(200,(a-b)^2) (constant from distance 15)
//   house    256x256, 256 labels: 5*(a-b)^2, never truncated
//   family   500x500, 5 labels: a table of its own on every edge
//   family-shared  the same model with its equal tables given one shared copy
// Stereo data costs: a textured left image, a disparity map of a slanted
// background and rectangles in front, the right image drawn from them with
// noise, the sampling-insensitive dissimilarity of grey levels. Denoising:
// (observed - label)^2 on a noisy textured image. Photomontage-like: random
// data costs 0..20 and random symmetric tables with a zero diagonal, drawn
// from 200000 distinct ones.
#include <sys/resource.h>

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
#include "kernels/energy/loopyMinSum.h"
#include "kernels/energy/treeReweightedMinSum.h"
#include "kernels/graph/buildIncidence.h"
#include "tests/models/compactModels.h"

namespace {

using orvel::Index;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

enum class Kind { stereo, denoise, montage };

struct Instance {
  std::string name;
  Kind kind;
  std::int32_t width, height, labels;
  bool quadratic;
  double lambda, cap, gradient, boost;
  std::int32_t iterations;  // per timed repeat
  bool shared = false;      // montage: equal tables share one copy
};

const Instance instances[] = {
    {"tsukuba", Kind::stereo, 384, 288, 16, false, 20, 2, 8, 2, 10},
    {"venus", Kind::stereo, 434, 383, 20, true, 50, 7, 0, 1, 10},
    {"teddy", Kind::stereo, 450, 375, 60, false, 10, 1, 10, 3, 5},
    {"penguin", Kind::denoise, 122, 179, 256, true, 25, 200, 0, 1, 5},
    {"house", Kind::denoise, 256, 256, 256, true, 5, INFINITY, 0, 1, 2},
    {"family", Kind::montage, 500, 500, 5, false, 0, 0, 0, 1, 10},
    {"family-shared", Kind::montage, 500, 500, 5, false, 0, 0, 0, 1, 10, true},
};

// The compact model (tests/models) and what the instance drew it from.
struct Model : orvel::testing::CompactModelData {
  bool quadratic = false, general = false;
  double lambda = 0, cap = 0;
  Model() { nTables = 1; }
  Index nEdges() const { return Index(edgeWeight.size()); }
};

using bench::texture;

// One shared distance table of the instance's kind.
void sharedTable(Model& m, const Instance& st) {
  const std::int32_t D = st.labels;
  m.quadratic = st.quadratic;
  m.lambda = st.lambda;
  m.cap = st.cap;
  m.edgeTables.resize(static_cast<std::size_t>(D * D));
  for (std::int32_t a = 0; a < D; ++a)
    for (std::int32_t b = 0; b < D; ++b) {
      const double dist = std::abs(a - b);
      m.edgeTables[a + D * b] = st.lambda * std::min(st.quadratic ? dist * dist : dist, st.cap);
    }
}

// The 4-connected grid's edges (node (x, y) at y + H*x), weights by weigh,
// one table for every edge unless set before, and the incidence index.
template <class Weigh>
void gridEdges(Model& m, std::int32_t W, std::int32_t H, Weigh weigh) {
  Ints first, second;
  for (std::int32_t x = 0; x < W; ++x)
    for (std::int32_t y = 0; y < H; ++y) {
      const std::int32_t n = y + H * x;
      const auto edge = [&](std::int32_t o) {
        first.push_back(n + 1), second.push_back(o + 1);
        m.edgeWeight.push_back(weigh(n, o));
      };
      if (y + 1 < H) edge(n + 1);
      if (x + 1 < W) edge(n + H);
    }
  const std::int32_t nEdges = static_cast<std::int32_t>(first.size());
  m.edgeEnds = first;
  m.edgeEnds.insert(m.edgeEnds.end(), second.begin(), second.end());
  if (m.edgeTable.empty()) m.edgeTable.assign(nEdges, 1);
  m.nStates.assign(m.nNodes, m.maxState);
  m.V.resize(m.nNodes + 1);
  m.E.resize(2 * nEdges);
  Ints count(m.nNodes);
  orvel::buildIncidence(m.edgeEnds.data(), nEdges, m.nNodes, m.V.data(), m.E.data(), count.data());
}

Model stereoModel(const Instance& st, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const std::int32_t W = st.width, H = st.height, D = st.labels;
  const Reals left = texture(W, H, rng);
  // Disparity: a slanted background and three rectangles in front.
  Ints disparity(static_cast<std::size_t>(W * H));
  for (std::int32_t x = 0; x < W; ++x)
    for (std::int32_t y = 0; y < H; ++y) disparity[y + H * x] = D / 5 + (D / 5) * y / H;
  for (int k = 0; k < 3; ++k) {
    const std::int32_t x0 = std::int32_t(unit(rng) * W * 0.6), y0 = std::int32_t(unit(rng) * H * 0.6);
    const std::int32_t d = D / 2 + k * (D / 6);
    for (std::int32_t x = x0; x < x0 + W / 4; ++x)
      for (std::int32_t y = y0; y < y0 + H / 3; ++y) disparity[y + H * x] = std::min(d, D - 1);
  }
  Reals right(static_cast<std::size_t>(W * H), -1);
  for (std::int32_t d = 0; d < D; ++d)  // nearer surfaces (larger d) drawn last
    for (std::int32_t x = 0; x < W; ++x)
      for (std::int32_t y = 0; y < H; ++y)
        if (disparity[y + H * x] == d && x - d >= 0) right[y + H * (x - d)] = left[y + H * x];
  for (auto& v : right) v = v < 0 ? std::round(255 * unit(rng)) : std::clamp(v + std::round(6 * (unit(rng) - 0.5)), 0.0, 255.0);

  Model m;
  m.nNodes = W * H;
  m.maxState = D;
  m.quadratic = st.quadratic;
  m.lambda = st.lambda;
  m.cap = st.cap;
  m.nodeEnergy.resize(static_cast<std::size_t>(m.nNodes) * D);
  auto at = [&](const Reals& im, std::int32_t x, std::int32_t y) {
    return im[y + H * std::clamp(x, 0, W - 1)];
  };
  for (std::int32_t x = 0; x < W; ++x)
    for (std::int32_t y = 0; y < H; ++y)
      for (std::int32_t d = 0; d < D; ++d) {
        const std::int32_t q = std::max(x - d, 0);
        const double l = at(left, x, y), r = at(right, q, y);
        const double rl = (r + at(right, q - 1, y)) / 2, rr = (r + at(right, q + 1, y)) / 2;
        const double ll = (l + at(left, x - 1, y)) / 2, lr = (l + at(left, x + 1, y)) / 2;
        const double rMin = std::min({rl, rr, r}), rMax = std::max({rl, rr, r});
        const double lMin = std::min({ll, lr, l}), lMax = std::max({ll, lr, l});
        const double lToR = std::max({0.0, l - rMax, rMin - l});
        const double rToL = std::max({0.0, r - lMax, lMin - r});
        m.nodeEnergy[(y + H * x) + Index{m.nNodes} * d] = std::min(lToR, rToL);
      }
  sharedTable(m, st);
  gridEdges(m, W, H, [&](std::int32_t n, std::int32_t o) {
    return std::fabs(left[n] - left[o]) < st.gradient ? st.boost : 1.0;
  });
  return m;
}

// Denoising: (observed - label)^2, the observed image a texture with noise.
Model denoiseModel(const Instance& st, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const std::int32_t W = st.width, H = st.height, D = st.labels;
  const Reals clean = texture(W, H, rng);
  Model m;
  m.nNodes = W * H;
  m.maxState = D;
  m.nodeEnergy.resize(static_cast<std::size_t>(m.nNodes) * D);
  for (std::int32_t n = 0; n < m.nNodes; ++n) {
    const double seen = std::clamp(std::round(clean[n] + 60 * (unit(rng) - 0.5)), 0.0, 255.0);
    for (std::int32_t d = 0; d < D; ++d)
      m.nodeEnergy[n + Index{m.nNodes} * d] = (seen - d) * (seen - d);
  }
  sharedTable(m, st);
  gridEdges(m, W, H, [](std::int32_t, std::int32_t) { return 1.0; });
  return m;
}

// Photomontage-like: a table of its own on every edge, drawn from 200000
// distinct random symmetric tables with a zero diagonal; shared: each
// distinct table stored once (40 MB, read in no order the caches follow).
Model montageModel(const Instance& st, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const std::int32_t W = st.width, H = st.height, D = st.labels, distinct = 200000;
  Model m;
  m.nNodes = W * H;
  m.maxState = D;
  m.general = true;
  m.nodeEnergy.resize(static_cast<std::size_t>(m.nNodes) * D);
  for (auto& v : m.nodeEnergy) v = std::round(20 * unit(rng));
  Reals pool(static_cast<std::size_t>(D * D * distinct));
  for (std::int32_t k = 0; k < distinct; ++k)
    for (std::int32_t a = 0; a < D; ++a)
      for (std::int32_t b = 0; b <= a; ++b) {
        const double v = a == b ? 0.0 : std::round(20 * unit(rng));
        pool[a + D * (b + D * k)] = pool[b + D * (a + D * k)] = v;
      }
  const Index nEdges = Index{W - 1} * H + Index{H - 1} * W;
  Ints pick(static_cast<std::size_t>(nEdges));
  for (auto& k : pick) k = static_cast<std::int32_t>(rng() % distinct);
  if (st.shared) {
    m.edgeTables = pool;
    m.nTables = distinct;
    for (const std::int32_t k : pick) m.edgeTable.push_back(k + 1);
  } else {
    m.nTables = static_cast<std::int32_t>(nEdges);
    for (Index e = 0; e < nEdges; ++e) {
      m.edgeTable.push_back(static_cast<std::int32_t>(e + 1));
      m.edgeTables.insert(m.edgeTables.end(), pool.begin() + D * D * pick[e], pool.begin() + D * D * (pick[e] + 1));
    }
  }
  gridEdges(m, W, H, [](std::int32_t, std::int32_t) { return 1.0; });
  return m;
}

Model makeModel(const Instance& st) {
  if (st.kind == Kind::stereo) return stereoModel(st, 1);
  if (st.kind == Kind::denoise) return denoiseModel(st, 1);
  return montageModel(st, 1);
}

// The plain transcription: the same passes, labellings (one per pass) and
// bound, with each message by the usual O(S) distance transform of its kind,
// or for a table of its own the plain O(S^2) minimum; with reweighted false,
// min-sum loopy propagation in the same order (every node's weight 1).
struct Plain {
  // The lowest energy of any pass and the highest bound of any backward pass.
  double energy = 0, bound = 0;
};

void transform(const Model& m, Index e, double w, const double* h, double* out, Index S,
               double* v, double* z, bool senderFirst) {
  if (m.general) {
    const double* T = m.edgeTables.data() + S * S * (m.edgeTable[e] - 1);
    for (Index x = 0; x < S; ++x) {
      double best = INFINITY;
      for (Index t = 0; t < S; ++t)
        best = std::min(best, h[t] + w * (senderFirst ? T[t + S * x] : T[x + S * t]));
      out[x] = best;
    }
    return;
  }
  double least = h[0];
  for (Index x = 1; x < S; ++x) least = std::min(least, h[x]);
  const double c = w * m.lambda;
  if (!m.quadratic) {
    for (Index x = 0; x < S; ++x) out[x] = h[x];
    for (Index x = 1; x < S; ++x) out[x] = std::min(out[x], out[x - 1] + c);
    for (Index x = S - 2; x >= 0; --x) out[x] = std::min(out[x], out[x + 1] + c);
  } else if (c == 0) {
    for (Index x = 0; x < S; ++x) out[x] = least;
  } else {
    // Lower envelope of the parabolas c*(x - q)^2 + h(q).
    Index k = 0;
    v[0] = 0;
    z[0] = -INFINITY, z[1] = INFINITY;
    for (Index q = 1; q < S; ++q) {
      double s;
      while (true) {
        const Index p = Index(v[k]);
        s = ((h[q] + c * q * q) - (h[p] + c * p * p)) / (2 * c * (q - p));
        if (s <= z[k] && k > 0) --k;
        else break;
      }
      if (s <= z[k]) {  // k == 0 and the new parabola is lower everywhere
        v[0] = double(q);
        z[1] = INFINITY;
        continue;
      }
      ++k;
      v[k] = double(q);
      z[k] = s;
      z[k + 1] = INFINITY;
    }
    k = 0;
    for (Index x = 0; x < S; ++x) {
      while (z[k + 1] < x) ++k;
      const Index p = Index(v[k]);
      out[x] = c * (x - p) * (x - p) + h[p];
    }
  }
  const double far = least + w * m.lambda * m.cap;
  for (Index x = 0; x < S; ++x) out[x] = std::min(out[x], far);
}

template <bool reweighted>
Plain plainRun(const Model& m, std::int32_t iterations, Reals& msg, Ints& y) {
  const Index N = m.nNodes, S = m.maxState, M = Index(m.edgeWeight.size());
  std::fill(msg.begin(), msg.end(), 0.0);
  Reals hat(S), h(S), out(S), score(S), v(S), z(S + 1);
  Plain result{INFINITY, -INFINITY};
  for (std::int32_t it = 0; it < iterations; ++it) {
    for (int dir = 0; dir < 2; ++dir) {
      const bool fwd = dir == 0;
      double bound = 0;
      for (Index i = 0; i < N; ++i) {
        const Index s = fwd ? i : N - 1 - i;
        for (Index x = 0; x < S; ++x) hat[x] = m.nodeEnergy[s + N * x];
        Index nSend = 0, deg = m.V[s + 1] - m.V[s];
        for (Index k = m.V[s] - 1; k < m.V[s + 1] - 1; ++k) {
          const Index e = m.E[k] - 1, a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
          const Index o = a == s ? b : a;
          const double* in = &msg[S * (b == s ? e : M + e)];
          for (Index x = 0; x < S; ++x) hat[x] += in[x];
          nSend += fwd ? o > s : o < s;
        }
        {
          for (Index x = 0; x < S; ++x) score[x] = m.nodeEnergy[s + N * x];
          for (Index k = m.V[s] - 1; k < m.V[s + 1] - 1; ++k) {
            const Index e = m.E[k] - 1, a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
            const Index o = a == s ? b : a;
            if (fwd ? o < s : o > s) {
              const double* T = m.edgeTables.data() + S * S * (m.edgeTable[e] - 1);
              for (Index x = 0; x < S; ++x)
                score[x] += m.edgeWeight[e] * (a == s ? T[x + S * (y[o] - 1)] : T[(y[o] - 1) + S * x]);
            } else {
              const double* in = &msg[S * (b == s ? e : M + e)];
              for (Index x = 0; x < S; ++x) score[x] += in[x];
            }
          }
          y[s] = std::int32_t(std::min_element(score.begin(), score.end()) - score.begin()) + 1;
        }
        const Index chains = std::max<Index>({nSend, deg - nSend, 1});
        const double gamma = reweighted ? 1.0 / double(chains) : 1.0;
        if (!fwd) bound += gamma * *std::min_element(hat.begin(), hat.end()) * double(chains - nSend);
        for (Index k = m.V[s] - 1; k < m.V[s + 1] - 1; ++k) {
          const Index e = m.E[k] - 1, a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
          const Index o = a == s ? b : a;
          if (fwd ? o < s : o > s) continue;
          const double* in = &msg[S * (b == s ? e : M + e)];
          double* to = &msg[S * (b == s ? M + e : e)];
          for (Index x = 0; x < S; ++x) h[x] = gamma * hat[x] - in[x];
          transform(m, e, m.edgeWeight[e], h.data(), out.data(), S, v.data(), z.data(), a == s);
          const double c = *std::min_element(out.begin(), out.end());
          for (Index x = 0; x < S; ++x) to[x] = out[x] - c;
          bound += c;
        }
      }
      result.energy = std::min(result.energy, orvel::compactEnergy(m.view(), y.data()));
      if (!fwd) result.bound = std::max(result.bound, bound);
    }
  }
  return result;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median and range of repeated measurements.
struct Spread {
  double median, low, high;
};
Spread spread(Reals v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}
void show(const char* what, const Spread& x, const char* unit) {
  std::printf("  %-34s %9.4g %s  [%.4g .. %.4g]\n", what, x.median, unit, x.low, x.high);
}

// The kernel's own scratch, and one run.
struct Kernel {
  const Model& m;
  Reals messages, work, trace;
  Ints labels, y;
  std::vector<double> shapes;  // minSumShapeBytes, in doubles for their alignment
  explicit Kernel(const Model& model)
      : m(model), messages(static_cast<std::size_t>(model.maxState * 2 * model.nEdges())),
        work(static_cast<std::size_t>(orvel::minSumWorkSize(model.maxState))), labels(model.nNodes),
        y(model.nNodes), shapes(static_cast<std::size_t>(orvel::minSumShapeBytes(model.nTables) / 8 + 1)) {}
  orvel::RunReport run(bool reweighted, std::int32_t iterations, double tolerance,
                          int threads) {
    std::fill(messages.begin(), messages.end(), 0.0);
    trace.assign(static_cast<std::size_t>(2 * std::max(iterations, 1)), 0.0);
    const auto f = reweighted ? orvel::treeReweightedMinSum : orvel::loopyMinSum;
    return f(m.view(), iterations, tolerance, {}, y.data(), trace.data(),
             {messages.data(), work.data(), labels.data(), shapes.data()},
             orvel::ThreadUse{threads}, {});
  }
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string only;
  std::vector<int> teams{2, 4, 8};
  bool memory = false;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--runs") && k + 1 < argc) runs = std::atoi(argv[++k]);
    else if (!std::strcmp(argv[k], "--model") && k + 1 < argc) only = argv[++k];
    else if (!std::strcmp(argv[k], "--memory")) memory = true;
    else if (!std::strcmp(argv[k], "--threads") && k + 1 < argc) {
      teams.clear();
      for (char* t = std::strtok(argv[++k], ","); t != nullptr; t = std::strtok(nullptr, ","))
        teams.push_back(std::atoi(t));
    }
  }
  if (memory) {
    const Model m = makeModel(instances[2]);
    Kernel kernel(m);
    const orvel::RunReport r = kernel.run(true, 3, 0, 1);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("teddy-sized model (%d nodes, %td edges, %d labels): energy %.6g bound %.6g, "
                "peak resident memory %.0f MB\n",
                m.nNodes, m.nEdges(), m.maxState, r.energy, r.bound, double(u.ru_maxrss) / 1024);
    return 0;
  }
  std::printf("seconds per iteration: median [range] over %d repeats; ratios are the plain\n"
              "transcription's time (or one thread's) over the kernel's, above 1 the kernel is "
              "faster\n", runs);
  for (const Instance& st : instances) {
    if (!only.empty() && only != st.name) continue;
    const Model m = makeModel(st);
    Kernel kernel(m);
    Reals plainMessages(kernel.messages.size());
    Ints plainLabels(m.nNodes);
    const std::int32_t it = st.iterations;
    Reals trw, plainTrw, loopy, plainLoopy, trwRatio, loopyRatio;
    std::vector<Reals> team(teams.size()), teamRatio(teams.size());
    orvel::RunReport r{};
    Plain p;
    for (int run = 0; run < runs; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      r = kernel.run(true, it, 0, 1);
      trw.push_back(seconds(t0) / it);
      t0 = std::chrono::steady_clock::now();
      p = plainRun<true>(m, it, plainMessages, plainLabels);
      plainTrw.push_back(seconds(t0) / it);
      trwRatio.push_back(plainTrw.back() / trw.back());
      t0 = std::chrono::steady_clock::now();
      kernel.run(false, it, 0, 1);
      loopy.push_back(seconds(t0) / it);
      t0 = std::chrono::steady_clock::now();
      plainRun<false>(m, it, plainMessages, plainLabels);
      plainLoopy.push_back(seconds(t0) / it);
      loopyRatio.push_back(plainLoopy.back() / loopy.back());
      for (std::size_t k = 0; k < teams.size(); ++k) {
        t0 = std::chrono::steady_clock::now();
        const orvel::RunReport rt = kernel.run(true, it, 0, teams[k]);
        team[k].push_back(seconds(t0) / it);
        teamRatio[k].push_back(plainTrw.back() / team[k].back());
        if (rt.bound != r.bound || rt.energy != r.energy) std::printf("  ** other bits on a team\n");
      }
    }
    std::printf("\n%s: %d nodes, %td edges, %d labels, %d tables (%d iterations a repeat)\n",
                st.name.c_str(), m.nNodes, m.nEdges(), m.maxState, m.nTables, it);
    show("tree-reweighted, 1 thread", spread(trw), "s");
    show("plain tree-reweighted", spread(plainTrw), "s");
    show("ratio plain / kernel", spread(trwRatio), "x");
    show("loopy min-sum, 1 thread", spread(loopy), "s");
    show("plain loopy min-sum", spread(plainLoopy), "s");
    show("ratio plain / kernel", spread(loopyRatio), "x");
    for (std::size_t k = 0; k < teams.size(); ++k) {
      char what[64];
      std::snprintf(what, sizeof what, "tree-reweighted, %d threads", teams[k]);
      show(what, spread(team[k]), "s");
      std::snprintf(what, sizeof what, "ratio plain / kernel on %d", teams[k]);
      show(what, spread(teamRatio[k]), "x");
    }
    std::printf("  after %d iterations: kernel energy %.10g bound %.10g; plain energy %.10g "
                "bound %.10g\n", it, r.energy, r.bound, p.energy, p.bound);
    // The bound's rise, on the largest team.
    const int most = teams.empty() ? 1 : teams.back();
    kernel.run(true, 100, 0, most);
    const double at10 = kernel.trace[2 * 9 + 1], at100 = kernel.trace[2 * 99 + 1];
    const orvel::RunReport stop = kernel.run(true, 1000, orvel::energyTolerance, most);
    std::printf("  bound after 10: %.10g  after 100: %.10g  at the stop (%d iterations): %.10g, "
                "energy %.10g\n", at10, at100, stop.iterations, stop.bound, stop.energy);
  }
  return 0;
}
