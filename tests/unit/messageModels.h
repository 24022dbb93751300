#pragma once
// What the decoders' unit tests share: a model held in vectors, its incidence
// index, and the bit-for-bit comparison of results.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernels/graph/buildIncidence.h"

namespace orvel::testing {

using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

struct Model {
  std::int32_t nNodes = 0, maxState = 0, nEdges = 0;
  Reals nodePot, edgePot, weights;  // weights: one per edge, for the tree-reweighted decoder
  Ints edgeEnds, nStates, V, E;     // edgeEnds column-major: first ends, then second ends
};

// nEdges, V and E from edgeEnds.
inline void index(Model& m) {
  m.nEdges = static_cast<std::int32_t>(m.edgeEnds.size() / 2);
  m.V.assign(m.nNodes + 1, 0);
  m.E.assign(2 * m.nEdges, 0);
  Ints count(m.nNodes);
  buildIncidence(m.edgeEnds.data(), m.nEdges, m.nNodes, m.V.data(), m.E.data(), count.data());
}

// Bit for bit, signed zeros included; any NaN matches any NaN, since which
// operand's NaN a product passes on is the compiler's choice of operand order.
inline bool sameBits(const Reals& x, const Reals& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i]) && std::isnan(y[i])) continue;
    if (std::memcmp(&x[i], &y[i], sizeof(double)) != 0) return false;
  }
  return true;
}

}  // namespace orvel::testing
