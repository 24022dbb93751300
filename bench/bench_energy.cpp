// The tree-reweighted min-sum decoder against a plain transcription of the
// same algorithm with the textbook O(S) distance transforms, side by side in
// one run: seconds per iteration over a fixed number of iterations, median of
// several runs (alternating), the ratio, and the energy and bound each reached.
//   bench_energy [--runs N] [--model tsukuba|venus|teddy] [--memory]
// --memory decodes the teddy-sized model with the kernel alone and prints the
// process's peak resident memory.
//
// Models: stereo-like energies built from generated images of the sizes and
// label counts of three well-known stereo pairs: a textured left image, a
// disparity map of a slanted background and rectangles in front, the right
// image drawn from them (nearer surfaces win) with noise; the data cost is
// the sampling-insensitive (Birchfield-Tomasi) dissimilarity of grey levels;
// one shared table per model, per-edge weights from the left image's gradient:
//   tsukuba 384x288, 16 labels: 20*min(2,|a-b|), weight 2 where the gradient < 8
//   venus   434x383, 20 labels: 50*min(7,(a-b)^2), weight 1
//   teddy   450x375, 60 labels: 10*min(1,|a-b|), weight 3 where the gradient < 10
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

#include "kernels/energy/treeReweightedMinSum.h"
#include "kernels/graph/buildIncidence.h"

namespace {

using orvel::Index;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

struct Stereo {
  std::string name;
  std::int32_t width, height, labels;
  bool quadratic;
  double lambda, cap, gradient, boost;
  std::int32_t iterations;
};

const Stereo instances[] = {
    {"tsukuba", 384, 288, 16, false, 20, 2, 8, 2, 10},
    {"venus", 434, 383, 20, true, 50, 7, 0, 1, 10},
    {"teddy", 450, 375, 60, false, 10, 1, 10, 3, 5},
};

struct Model {
  std::int32_t nNodes = 0, S = 0;
  Reals nodeEnergy, table, weight;
  Ints edgeTable, edgeEnds, nStates, V, E;
  bool quadratic = false;
  double lambda = 0, cap = 0;
  orvel::CompactModel view() const {
    return {nodeEnergy.data(), table.data(), edgeTable.data(), weight.data(), edgeEnds.data(),
            nStates.data(),    V.data(),     E.data(),         nNodes,        S,
            static_cast<std::int32_t>(weight.size()), 1};
  }
};

// Grey image, column-major (pixel (x, y) at y + height*x), values 0..255.
Reals texture(std::int32_t w, std::int32_t h, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  const std::int32_t step = 6, gw = w / step + 2, gh = h / step + 2;
  Reals grid(static_cast<std::size_t>(gw * gh));
  for (auto& v : grid) v = 255 * unit(rng);
  Reals image(static_cast<std::size_t>(w * h));
  for (std::int32_t x = 0; x < w; ++x)
    for (std::int32_t y = 0; y < h; ++y) {
      const double fx = double(x) / step, fy = double(y) / step;
      const std::int32_t i = std::int32_t(fx), j = std::int32_t(fy);
      const double u = fx - i, v = fy - j;
      const double g = (1 - u) * (1 - v) * grid[j + gh * i] + u * (1 - v) * grid[j + gh * (i + 1)] +
                       (1 - u) * v * grid[j + 1 + gh * i] + u * v * grid[j + 1 + gh * (i + 1)];
      image[y + h * x] = std::round(std::clamp(g + 20 * (unit(rng) - 0.5), 0.0, 255.0));
    }
  return image;
}

Model stereoModel(const Stereo& st, std::uint32_t seed) {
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
  m.S = D;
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
  m.table.resize(static_cast<std::size_t>(D * D));
  for (std::int32_t a = 0; a < D; ++a)
    for (std::int32_t b = 0; b < D; ++b) {
      const double dist = std::abs(a - b);
      m.table[a + D * b] = st.lambda * std::min(st.quadratic ? dist * dist : dist, st.cap);
    }
  Ints first, second;
  for (std::int32_t x = 0; x < W; ++x)
    for (std::int32_t y = 0; y < H; ++y) {
      const std::int32_t n = y + H * x;
      const auto edge = [&](std::int32_t o) {
        first.push_back(n + 1), second.push_back(o + 1);
        m.weight.push_back(std::fabs(left[n] - left[o]) < st.gradient ? st.boost : 1.0);
      };
      if (y + 1 < H) edge(n + 1);
      if (x + 1 < W) edge(n + H);
    }
  const std::int32_t nEdges = static_cast<std::int32_t>(first.size());
  m.edgeEnds = first;
  m.edgeEnds.insert(m.edgeEnds.end(), second.begin(), second.end());
  m.edgeTable.assign(nEdges, 1);
  m.nStates.assign(m.nNodes, D);
  m.V.resize(m.nNodes + 1);
  m.E.resize(2 * nEdges);
  Ints count(m.nNodes);
  orvel::buildIncidence(m.edgeEnds.data(), nEdges, m.nNodes, m.V.data(), m.E.data(), count.data());
  return m;
}

// The plain transcription: the same passes, labellings (one per pass) and
// bound, with each message by the usual O(S) distance transform of its kind.
struct Plain {
  double energy = 0, bound = 0;
};

void transform(const Model& m, double w, const double* h, double* out, Index S, double* v,
               double* z) {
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

Plain plainTrws(const Model& m, std::int32_t iterations, Reals& msg, Ints& y) {
  const Index N = m.nNodes, S = m.S, M = Index(m.weight.size());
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
              for (Index x = 0; x < S; ++x) score[x] += m.weight[e] * m.table[x + S * (y[o] - 1)];
            } else {
              const double* in = &msg[S * (b == s ? e : M + e)];
              for (Index x = 0; x < S; ++x) score[x] += in[x];
            }
          }
          y[s] = std::int32_t(std::min_element(score.begin(), score.end()) - score.begin()) + 1;
        }
        const Index chains = std::max<Index>({nSend, deg - nSend, 1});
        const double gamma = 1.0 / double(chains);
        if (!fwd) bound += gamma * *std::min_element(hat.begin(), hat.end()) * double(chains - nSend);
        for (Index k = m.V[s] - 1; k < m.V[s + 1] - 1; ++k) {
          const Index e = m.E[k] - 1, a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
          const Index o = a == s ? b : a;
          if (fwd ? o < s : o > s) continue;
          const double* in = &msg[S * (b == s ? e : M + e)];
          double* to = &msg[S * (b == s ? M + e : e)];
          for (Index x = 0; x < S; ++x) h[x] = gamma * hat[x] - in[x];
          transform(m, m.weight[e], h.data(), out.data(), S, v.data(), z.data());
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

double median(Reals v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string only;
  bool memory = false;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--runs") && k + 1 < argc) runs = std::atoi(argv[++k]);
    else if (!std::strcmp(argv[k], "--model") && k + 1 < argc) only = argv[++k];
    else if (!std::strcmp(argv[k], "--memory")) memory = true;
  }
  if (memory) {
    const Model m = stereoModel(instances[2], 1);
    const Index S = m.S, M = Index(m.weight.size());
    Reals messages(static_cast<std::size_t>(S * 2 * M)), work(orvel::minSumWorkSize(S));
    Ints labels(m.nNodes), y(m.nNodes);
    orvel::energy::TableShape shape{};
    const orvel::MinSumResult r = orvel::treeReweightedMinSum(
        m.view(), 3, 0, {}, y.data(), nullptr, {messages.data(), work.data(), labels.data(), &shape});
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("teddy-sized model (%d nodes, %td edges, %d labels): energy %.6g bound %.6g, "
                "peak resident memory %.0f MB\n",
                m.nNodes, M, m.S, r.energy, r.bound, double(u.ru_maxrss) / 1024);
    return 0;
  }
  std::printf("%-8s %5s %12s %12s %7s %14s %14s %14s %14s\n", "model", "iters", "kernel s/it",
              "plain s/it", "ratio", "kernel energy", "kernel bound", "plain energy", "plain bound");
  for (const Stereo& st : instances) {
    if (!only.empty() && only != st.name) continue;
    const Model m = stereoModel(st, 1);
    const Index S = m.S, M = Index(m.weight.size());
    Reals messages(static_cast<std::size_t>(S * 2 * M)), work(orvel::minSumWorkSize(S));
    Ints labels(m.nNodes), y(m.nNodes);
    orvel::energy::TableShape shape{};
    Reals kernelTimes, plainTimes, ratios;
    orvel::MinSumResult r{};
    Plain p;
    for (int run = 0; run < runs; ++run) {
      std::fill(messages.begin(), messages.end(), 0.0);
      auto t0 = std::chrono::steady_clock::now();
      r = orvel::treeReweightedMinSum(m.view(), st.iterations, -INFINITY, {}, y.data(), nullptr,
                                      {messages.data(), work.data(), labels.data(), &shape});
      kernelTimes.push_back(seconds(t0) / st.iterations);
      t0 = std::chrono::steady_clock::now();
      p = plainTrws(m, st.iterations, messages, labels);
      plainTimes.push_back(seconds(t0) / st.iterations);
      ratios.push_back(kernelTimes.back() / plainTimes.back());
    }
    std::printf("%-8s %5d %12.4f %12.4f %7.3f %14.8g %14.8g %14.8g %14.8g\n", st.name.c_str(),
                st.iterations, median(kernelTimes), median(plainTimes), median(ratios), r.energy,
                r.bound, p.energy, p.bound);
    std::printf("         ratio over %d runs: min %.3f max %.3f\n", runs,
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  }
  return 0;
}
