#pragma once
// The energies a move loop reads, in one interface over both model forms, so
// that each loop is written once. Sums run in the order the Orvel m-code move
// loops sum them, and every energy is the bits those loops use, so that the
// compiled loops give their results exactly.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels/mincut/moveModels.h"
#include "kernels/moves/buildExpandMove.h"
#include "kernels/moves/buildExpandShrinkMove.h"
#include "kernels/moves/detail/energyCache.h"
#include "kernels/moves/detail/shrinkRule.h"

namespace orvel::detail {

// The edges of an expansion move to state s: energies (1,1), (2,1), (1,2),
// (2,2) of each edge, read through energies.edge(e, u, v), y the current
// 1-based states.
template <class Energies>
void expandEdges(Energies& energies, std::int32_t s, const std::int32_t* y,
                 double* moveEdge) noexcept {
  const auto& m = energies.model();
  const Index nE = m.nEdges;
  for (Index e = 0; e < nE; ++e) {
    const Index ki = y[m.edgeEnds[e] - 1] - 1, kj = y[m.edgeEnds[e + nE] - 1] - 1;
    double* out = moveEdge + 4 * e;
    out[0] = energies.edge(e, s, s);
    out[1] = energies.edge(e, ki, s);
    out[2] = energies.edge(e, s, kj);
    out[3] = energies.edge(e, ki, kj);
  }
}

// The edges of the expansion-shrink move of a and b, adjusted for the cut.
// roundTrip(E) gives the energy the loop uses for an adjusted energy E.
template <class Energies, class RoundTrip>
void shrinkEdges(Energies& energies, std::int32_t a, std::int32_t b, const std::int32_t* y,
                 double* moveEdge, RoundTrip roundTrip) noexcept {
  const auto& m = energies.model();
  const Index nE = m.nEdges;
  for (Index e = 0; e < nE; ++e) {
    const Index i = m.edgeEnds[e] - 1, j = m.edgeEnds[e + nE] - 1;
    const Index ki = energies.shrinkChoice(i, a, b, y[i]), kj = energies.shrinkChoice(j, a, b, y[j]);
    double* out = moveEdge + 4 * e;
    out[0] = energies.edge(e, a, a);
    out[1] = energies.edge(e, ki, a);
    out[2] = energies.edge(e, a, kj);
    out[3] = energies.edge(e, ki, kj);
    adjustShrinkEdge(out, y[i], y[j], a + 1, b + 1);
    for (int k = 0; k < 4; ++k) out[k] = roundTrip(out[k]);
  }
}

// Potentials: node energies made once per call (-log of each entry), edge
// energies -log of the entries read. Edge tables repeat in most models (a
// Potts image has one), so the distinct tables are found once per call and
// their energies made once; a model with too many distinct tables is read
// entry by entry through the cache instead. Either way an energy is the bits
// of -std::log of the entry.
class PotentialEnergies {
 public:
  static constexpr int maxTables = sharedTableLimit;

  // edgeTable: nEdges int32 scratch; tableEnergy: sharedTableCapacity
  // doubles, or null to read every entry through the cache.
  PotentialEnergies(const PotentialModel& m, double* nodeEnergy, std::int32_t* edgeTable,
                    double* tableEnergy) noexcept
      : m_(m), nodeEnergy_(nodeEnergy), edgeTable_(edgeTable), tableEnergy_(tableEnergy) {
    for (Index k = 0; k < Index{m.nNodes} * m.maxState; ++k) nodeEnergy_[k] = -std::log(m.nodePot[k]);
    shared_ = sharedTableCapacity(m.maxState) > 0 && tableEnergy != nullptr && findTables();
  }
  const PotentialModel& model() const noexcept { return m_; }
  double node(Index n, Index s) const noexcept { return nodeEnergy_[at(n, s, m_.nNodes)]; }
  double edge(Index e, Index u, Index v) noexcept {
    const Index K = m_.maxState;
    if (shared_) return tableEnergy_[at(u, v, edgeTable_[e], K, K)];
    return cache_(m_.edgePot[at(u, v, e, K, K)]);
  }
  // The expansion move of state s in energies: buildExpandMove on the node
  // energies (and, where the tables are not shared, on the edge potentials,
  // each entry then turned into its energy).
  void expandMove(std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                  double* moveNode, double* moveEdge) noexcept {
    buildExpandMove(nodeEnergy_, m_.nNodes, m_.maxState, m_.edgePot, m_.edgeEnds,
                    shared_ ? 0 : m_.nEdges, s, y, swapPositions, moveNode, moveEdge);
    if (shared_) {
      expandEdges(*this, s, y, moveEdge);
    } else {
      for (Index k = 0; k < 4 * Index{m_.nEdges}; ++k) moveEdge[k] = cache_(moveEdge[k]);
    }
  }
  // The expansion-shrink move of states a and b (0-based) in energies:
  // buildExpandShrinkMove's node columns; each adjusted edge energy E goes
  // through its potential exp(-E) and back, as buildExpandShrinkMove's
  // potentials would, unless that potential is 0 or Inf (|E| beyond about
  // 709), where E itself stands: the energies a double holds stay cuttable.
  void shrinkMove(std::int32_t a, std::int32_t b, const std::int32_t* y, double* moveNode,
                  double* moveEdge) noexcept {
    buildExpandShrinkMove(y, a, b, nodeEnergy_, m_.nNodes, m_.maxState, m_.edgePot, m_.edgeEnds,
                          0, moveNode, nullptr);
    shrinkEdges(*this, a, b, y, moveEdge, [this](double E) {
      const double p = std::exp(-E);
      return p > 0 && p < HUGE_VAL ? cache_(p) : E;
    });
  }
  // Choice 2 of node n in that move, 0-based: b for a node in a, else its state.
  std::int32_t shrinkChoice(Index, std::int32_t a, std::int32_t b, std::int32_t yn) const noexcept {
    return yn == a + 1 ? b : yn - 1;
  }
 private:
  // Numbers each edge's table among the distinct ones (equal bits), their
  // energies in tableEnergy_; false when there are more than maxTables.
  bool findTables() noexcept {
    const Index perTable = Index{m_.maxState} * m_.maxState;
    const std::size_t bytes = static_cast<std::size_t>(perTable) * sizeof(double);
    const double* first[maxTables];
    int nTables = 0, last = 0;
    for (Index e = 0; e < m_.nEdges; ++e) {
      const double* P = m_.edgePot + perTable * e;
      int t = last;
      if (nTables == 0 || std::memcmp(P, first[t], bytes) != 0) {
        for (t = 0; t < nTables && std::memcmp(P, first[t], bytes) != 0; ++t) {
        }
        if (t == nTables) {
          if (nTables == maxTables) return false;
          first[nTables++] = P;
          for (Index k = 0; k < perTable; ++k) tableEnergy_[perTable * t + k] = -std::log(P[k]);
        }
      }
      edgeTable_[e] = t;
      last = t;
    }
    return true;
  }

  PotentialModel m_;
  double* nodeEnergy_;
  std::int32_t* edgeTable_;
  double* tableEnergy_;
  bool shared_ = false;
  EnergyCache cache_;
};

// The compact model: its node energies as they are, edge energies weight
// times table entry.
class CompactEnergies {
 public:
  explicit CompactEnergies(const CompactModel& m) noexcept : m_(m) {}
  const CompactModel& model() const noexcept { return m_; }
  double node(Index n, Index s) const noexcept { return m_.nodeEnergy[at(n, s, m_.nNodes)]; }
  double edge(Index e, Index u, Index v) const noexcept {
    const Index K = m_.maxState;
    return m_.edgeWeight[e] * m_.edgeTables[at(u, v, m_.edgeTable[e] - 1, K, K)];
  }
  void expandMove(std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                  double* moveNode, double* moveEdge) const noexcept {
    // The node columns as buildExpandMove copies them; the edges from the tables.
    buildExpandMove(m_.nodeEnergy, m_.nNodes, m_.maxState, nullptr, m_.edgeEnds, 0, s, y,
                    swapPositions, moveNode, nullptr);
    expandEdges(*this, s, y, moveEdge);
  }
  // Choice 2 of node n in the expansion-shrink move of a and b, 0-based: b
  // for a node in a, unless b is forbidden there (its energy +Inf), when the
  // node keeps a; any other node keeps its state.
  std::int32_t shrinkChoice(Index n, std::int32_t a, std::int32_t b, std::int32_t yn) const noexcept {
    if (yn != a + 1) return yn - 1;
    return node(n, b) == HUGE_VAL ? a : b;
  }
  // The same move in energies: node columns as buildExpandShrinkMove copies
  // them, edges from the tables, adjusted by the same rule without the round
  // trip through potentials.
  void shrinkMove(std::int32_t a, std::int32_t b, const std::int32_t* y, double* moveNode,
                  double* moveEdge) const noexcept {
    const Index n = m_.nNodes;
    for (Index i = 0; i < n; ++i) {
      moveNode[i] = node(i, a);
      moveNode[i + n] = node(i, shrinkChoice(i, a, b, y[i]));
    }
    shrinkEdges(*this, a, b, y, moveEdge, [](double E) { return E; });
  }

 private:
  CompactModel m_;
};

// The energy a loop starts its trace with: the node terms, then the edge
// terms, in one running sum (the configuration log-potential kernel's order:
// negation commutes exactly with rounding, so in potentials this is minus
// that kernel's log-potential, bit for bit, without a logarithm).
template <class Energies>
double startEnergy(Energies& energies, const std::int32_t* y) noexcept {
  const auto& m = energies.model();
  double energy = 0;
  for (Index n = 0; n < m.nNodes; ++n) energy += energies.node(n, y[n] - 1);
  for (Index e = 0; e < m.nEdges; ++e)
    energy += energies.edge(e, y[m.edgeEnds[e] - 1] - 1, y[m.edgeEnds[e + Index{m.nEdges}] - 1] - 1);
  return energy;
}

// The energy of a labelling: the node terms summed, the edge terms summed,
// then the two sums added.
template <class Energies>
double labelingEnergy(Energies& energies, const std::int32_t* y) noexcept {
  const auto& m = energies.model();
  double nodeSum = 0, edgeSum = 0;
  for (Index n = 0; n < m.nNodes; ++n) nodeSum += energies.node(n, y[n] - 1);
  for (Index e = 0; e < m.nEdges; ++e)
    edgeSum += energies.edge(e, y[m.edgeEnds[e] - 1] - 1, y[m.edgeEnds[e + Index{m.nEdges}] - 1] - 1);
  return nodeSum + edgeSum;
}

// The energy of candidate minus that of y, over the nodes that differ and
// the edges that touch them: node differences summed, edge differences
// summed, then the two sums added. moved marks the nodes that differ.
template <class Energies>
double energyChange(Energies& energies, const std::int32_t* y, const std::int32_t* candidate,
                    const std::uint8_t* moved) noexcept {
  const auto& m = energies.model();
  const Index nE = m.nEdges;
  double nodeSum = 0, edgeSum = 0;
  for (Index n = 0; n < m.nNodes; ++n)
    if (moved[n]) nodeSum += energies.node(n, candidate[n] - 1) - energies.node(n, y[n] - 1);
  for (Index e = 0; e < nE; ++e) {
    const Index i = m.edgeEnds[e] - 1, j = m.edgeEnds[e + nE] - 1;
    if (moved[i] || moved[j])
      edgeSum += energies.edge(e, candidate[i] - 1, candidate[j] - 1) -
                 energies.edge(e, y[i] - 1, y[j] - 1);
  }
  return nodeSum + edgeSum;
}

}  // namespace orvel::detail
