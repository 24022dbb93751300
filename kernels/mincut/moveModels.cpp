#include "kernels/mincut/moveModels.h"

#include <cmath>

namespace orvel {

CompactModelFault checkCompactModel(const CompactModel& m) noexcept {
  const Index K = m.maxState;
  for (Index k = 0; k < Index{m.nNodes} * K; ++k)
    if (std::isnan(m.nodeEnergy[k]) || m.nodeEnergy[k] == -HUGE_VAL)
      return {CompactModelFault::nodeEnergy, k};
  for (Index k = 0; k < K * K * m.nTables; ++k)
    if (!std::isfinite(m.edgeTables[k])) return {CompactModelFault::edgeTables, k};
  for (Index e = 0; e < m.nEdges; ++e)
    if (m.edgeTable[e] < 1 || m.edgeTable[e] > m.nTables) return {CompactModelFault::edgeTable, e};
  for (Index e = 0; e < m.nEdges; ++e)
    if (!(m.edgeWeight[e] >= 0) || !std::isfinite(m.edgeWeight[e]))
      return {CompactModelFault::edgeWeight, e};
  // |w * T| <= w * max|T| entry by entry (rounding is monotone): one product
  // per edge with the largest magnitude of all tables clears it, and only an
  // edge that product does not clear has its own table scanned.
  double largest = 0;
  for (Index k = 0; k < K * K * m.nTables; ++k) largest = std::fmax(largest, std::fabs(m.edgeTables[k]));
  for (Index e = 0; e < m.nEdges; ++e) {
    if (std::isfinite(m.edgeWeight[e] * largest)) continue;
    const double* T = m.edgeTables + K * K * (m.edgeTable[e] - 1);
    double own = 0;
    for (Index k = 0; k < K * K; ++k) own = std::fmax(own, std::fabs(T[k]));
    if (!std::isfinite(m.edgeWeight[e] * own)) return {CompactModelFault::edgeOverflow, e};
  }
  return {CompactModelFault::none, -1};
}

Index sharedTableCapacity(std::int32_t maxState) noexcept {
  // Tables of more than 2^14 entries are read entry by entry instead.
  const Index perTable = Index{maxState} * maxState;
  return perTable > 0 && perTable <= (Index{1} << 14) ? sharedTableLimit * perTable : 0;
}

Index firstBadPotential(const double* p, Index count) noexcept {
  for (Index k = 0; k < count; ++k)
    if (!(p[k] > 0 && p[k] < HUGE_VAL)) return k;
  return -1;
}

}  // namespace orvel
