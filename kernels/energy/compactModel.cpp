#include "kernels/energy/compactModel.h"

#include <cmath>

namespace orvel {

CompactModelFault checkCompactModel(const CompactModel& m) noexcept {
  const Index N = m.nNodes, S = m.maxState, M = m.nEdges;
  for (Index e = 0; e < M; ++e) {
    if (m.edgeTable[e] < 1 || m.edgeTable[e] > m.nTables)
      return {CompactModelFault::tableOutOfRange, e, static_cast<double>(m.edgeTable[e])};
  }
  for (Index e = 0; e < M; ++e) {
    const double w = m.edgeWeight[e];
    if (!(w >= 0) || !std::isfinite(w)) return {CompactModelFault::badWeight, e, w};
  }
  for (Index e = 0; e < M; ++e) {
    if (m.edgeEnds[e] == m.edgeEnds[e + M]) return {CompactModelFault::selfLoop, e, 0};
  }
  const Index tableSize = S * S;
  for (Index k = 0; k < tableSize * m.nTables; ++k) {
    if (!std::isfinite(m.edgeTables[k])) return {CompactModelFault::tableNotFinite, k, m.edgeTables[k]};
  }
  // Column by column, in storage order; the sum of every finite |energy| is
  // at least the sum of the nodes' largest.
  double scale = 0;
  for (Index s = 0; s < S; ++s) {
    const double* column = m.nodeEnergy + N * s;
    for (Index n = 0; n < N; ++n) {
      if (s >= (m.nStates != nullptr ? m.nStates[n] : S)) continue;
      const double x = column[n];
      if (x != x || x == -INFINITY) return {CompactModelFault::badNodeEnergy, n + N * s, x};
      scale += x == INFINITY ? 0.0 : std::fabs(x);
    }
  }
  // A node's first allowed state is mostly its first state.
  for (Index n = 0; n < N; ++n) {
    const Index count = m.nStates != nullptr ? m.nStates[n] : S;
    Index s = 0;
    while (s < count && m.nodeEnergy[n + N * s] == INFINITY) ++s;
    if (s == count) return {CompactModelFault::allForbidden, n, INFINITY};
  }
  // The tables' largest |entry| times the summed weights: at least the scale
  // of every edge term, in one pass over each array.
  double top = 0;
  for (Index k = 0; k < tableSize * m.nTables; ++k) top = std::fmax(top, std::fabs(m.edgeTables[k]));
  double weights = 0;
  for (Index e = 0; e < M; ++e) weights += m.edgeWeight[e];
  scale += top * weights;
  if (!(scale <= largestEnergyScale)) return {CompactModelFault::energyTooLarge, 0, scale};
  return {CompactModelFault::none, -1, 0};
}

double compactEnergy(const CompactModel& m, const std::int32_t* y) noexcept {
  const Index N = m.nNodes, S = m.maxState, M = m.nEdges;
  double energy = 0;
  for (Index n = 0; n < N; ++n) energy += m.nodeEnergy[n + N * (y[n] - 1)];
  for (Index e = 0; e < M; ++e) {
    const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
    const double* table = m.edgeTables + S * S * (m.edgeTable[e] - 1);
    energy += m.edgeWeight[e] * table[(y[a] - 1) + S * (y[b] - 1)];
  }
  return energy;
}

}  // namespace orvel
