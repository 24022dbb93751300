/*
 * Builds reproducible models for the tests, random or on a grid, and compares doubles bit by bit.
 * Edges are collected as two lists of 1-based node numbers, joined by edgeList, and index then
 * derives V and E from them, so it must run again whenever the edges change. The grid model starts
 * as a random model without edges and adds its own.
 */
#include "tests/models/testModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "kernels/graph/buildIncidence.h"

namespace orvel::testing {
namespace {

// assign clears old contents, so a model can be indexed again; count is scratch.
void buildIndex(const Ints& edgeEnds, std::int32_t nNodes, std::int32_t nEdges, Ints& V, Ints& E) {
  V.assign(static_cast<std::size_t>(nNodes) + 1, 0);
  E.assign(2 * static_cast<std::size_t>(nEdges), 0);
  Ints count(static_cast<std::size_t>(nNodes));
  buildIncidence(edgeEnds.data(), nEdges, nNodes, V.data(), E.data(), count.data());
}

}  // namespace

// Stores all first ends, then all second ends: edges 1-2 and 2-3 become {1, 2, 2, 3}.
Ints edgeList(const Ints& first, const Ints& second) {
  Ints edgeEnds = first;
  edgeEnds.insert(edgeEnds.end(), second.begin(), second.end());
  return edgeEnds;
}

void index(Model& m) {
  m.nEdges = static_cast<std::int32_t>(m.edgeEnds.size() / 2);
  buildIndex(m.edgeEnds, m.nNodes, m.nEdges, m.V, m.E);
}

// Unlike the overload above, this needs nEdges set beforehand.
void index(ConditionalModel& m) { buildIndex(m.edgeEnds, m.nNodes, m.nEdges, m.V, m.E); }

// Nodes are numbered down the columns. A 2 by 2 grid gives 1-2, 3-4, then 1-3, 2-4.
Ints gridEdges(std::int32_t rows, std::int32_t cols) {
  Ints first, second;
  for (std::int32_t c = 0; c < cols; ++c)
    for (std::int32_t r = 0; r + 1 < rows; ++r)
      first.push_back(1 + r + rows * c), second.push_back(2 + r + rows * c);
  for (std::int32_t c = 0; c + 1 < cols; ++c)
    for (std::int32_t r = 0; r < rows; ++r)
      first.push_back(1 + r + rows * c), second.push_back(1 + r + rows * (c + 1));
  return edgeList(first, second);
}

Model randomModel(std::uint32_t seed, std::int32_t nNodes, std::int32_t maxState,
                  std::int32_t nEdges, OddValues odd, bool uniform) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  auto value = [&] {
    const double r = unit(rng);
    // The shares are stacked on one draw; ordinary values lie in (0, 1], never zero.
    if (r < odd.zeros) return 0.0;
    if (r < odd.zeros + odd.nans) return std::numeric_limits<double>::quiet_NaN();
    if (r < odd.zeros + odd.nans + odd.infs) return std::numeric_limits<double>::infinity();
    return 1 - unit(rng);
  };
  Model m;
  m.nNodes = nNodes;
  m.maxState = maxState;
  for (std::int32_t n = 0; n < nNodes; ++n)
    m.nStates.push_back(uniform ? maxState : 1 + static_cast<std::int32_t>(rng() % maxState));
  // From three nodes up, the last two get no edges: 10 nodes draw from 1 to 8.
  std::uniform_int_distribution<std::int32_t> node(1, std::max(1, nNodes - 2));
  Ints first, second;
  for (std::int32_t e = 0; e < nEdges; ++e) {
    const double r = unit(rng);
    std::int32_t a = node(rng), b = node(rng);
    if (r < 0.08) {
      b = a;  // self-loop
    } else if (r < 0.16 && e > 0) {  // parallel to an earlier edge
      // May copy a self-loop too; e > 0 guarantees an edge to copy.
      const auto k = rng() % first.size();
      a = first[k];
      b = second[k];
      if (rng() % 2) std::swap(a, b);
    }
    first.push_back(a);
    second.push_back(b);
  }
  m.edgeEnds = edgeList(first, second);
  // The order of draws is part of what a seed means: moving one changes the models.
  for (Index k = 0; k < Index{nNodes} * maxState; ++k) m.nodePot.push_back(value());
  for (Index k = 0; k < Index{maxState} * maxState * nEdges; ++k) m.edgePot.push_back(value());
  for (std::int32_t e = 0; e < nEdges; ++e) {
    const double r = unit(rng);
    m.weights.push_back(r < 0.2 ? 0.5 : r < 0.3 ? 1.0 : 0.05 + 1.45 * unit(rng));
  }
  index(m);
  return m;
}

Model gridModel(std::uint32_t seed, std::int32_t rows, std::int32_t cols, std::int32_t maxState) {
  Model m = randomModel(seed, rows * cols, maxState, 0, {}, true);
  Ints first, second;
  for (std::int32_t c = 0; c < cols; ++c)
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t n = 1 + r + rows * c;
      // Goes node by node, unlike gridEdges: 2 by 2 gives 1-2, 1-3, 2-4, 3-4.
      if (r + 1 < rows) first.push_back(n), second.push_back(n + 1);
      if (c + 1 < cols) first.push_back(n), second.push_back(n + rows);
    }
  m.edgeEnds = edgeList(first, second);
  // Must precede the edge potentials, since nEdges is still 0 until here.
  index(m);
  std::mt19937 rng(seed + 7);
  std::uniform_real_distribution<double> pot(0.05, 1);
  for (Index k = 0; k < Index{maxState} * maxState * m.nEdges; ++k) m.edgePot.push_back(pot(rng));
  m.weights.assign(static_cast<std::size_t>(m.nEdges), 0.5);
  return m;
}

// Any two NaNs match, but 0.0 and -0.0 do not.
bool sameBits(double x, double y) {
  return (std::isnan(x) && std::isnan(y)) || sameBytes(x, y);
}

bool sameBits(const Reals& x, const Reals& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k)
    if (!sameBits(x[k], y[k])) return false;
  return true;
}

bool sameBytes(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// The empty check keeps null pointers away from memcmp.
bool sameBytes(const Reals& x, const Reals& y) {
  return x.size() == y.size() &&
         (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

}  // namespace orvel::testing
