#pragma once
// The energies a move loop reads, in one interface over both model forms, so
// that each loop is written once. Sums run in the order the Orvel m-code move
// loops sum them, so that the compiled loops give their bits.
#include <cmath>
#include <cstdint>

#include "kernels/mincut/moveModels.h"
#include "kernels/moves/buildExpandMove.h"
#include "kernels/moves/buildExpandShrinkMove.h"
#include "kernels/moves/detail/shrinkRule.h"
#include "kernels/moves/detail/energyCache.h"

namespace orvel::detail {

template <class Energies>
double labelingEnergy(Energies& energies, const std::int32_t* y) noexcept;

// Potentials: node energies made once per call (-log of each entry), edge
// energies -log of the entries read, through the cache.
class PotentialEnergies {
 public:
  PotentialEnergies(const PotentialModel& m, double* nodeEnergy) noexcept
      : m_(m), nodeEnergy_(nodeEnergy) {
    for (Index k = 0; k < Index{m.nNodes} * m.maxState; ++k) nodeEnergy_[k] = -std::log(m.nodePot[k]);
  }
  const PotentialModel& model() const noexcept { return m_; }
  const double* nodeEnergy() const noexcept { return nodeEnergy_; }
  double node(Index n, Index s) const noexcept { return nodeEnergy_[at(n, s, m_.nNodes)]; }
  double edge(Index e, Index u, Index v) noexcept {
    return cache_(m_.edgePot[at(u, v, e, m_.maxState, m_.maxState)]);
  }
  // The expansion move of state s in energies: buildExpandMove on the node
  // energies and the edge potentials, each edge entry then turned into its
  // energy in place.
  void expandMove(std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                  double* moveNode, double* moveEdge) noexcept {
    buildExpandMove(nodeEnergy_, m_.nNodes, m_.maxState, m_.edgePot, m_.edgeEnds, m_.nEdges, s, y,
                    swapPositions, moveNode, moveEdge);
    for (Index k = 0; k < 4 * Index{m_.nEdges}; ++k) moveEdge[k] = cache_(moveEdge[k]);
  }
  // The expansion-shrink move of states a and b (0-based) in energies:
  // buildExpandShrinkMove on the node energies and the edge potentials, each
  // adjusted edge entry then turned back into its energy in place.
  void shrinkMove(std::int32_t a, std::int32_t b, const std::int32_t* y, double* moveNode,
                  double* moveEdge) noexcept {
    buildExpandShrinkMove(y, a, b, nodeEnergy_, m_.nNodes, m_.maxState, m_.edgePot, m_.edgeEnds,
                          m_.nEdges, moveNode, moveEdge);
    for (Index k = 0; k < 4 * Index{m_.nEdges}; ++k) moveEdge[k] = cache_(moveEdge[k]);
  }
  // Choice 2 of node n in that move, 0-based: b for a node in a, else its state.
  std::int32_t shrinkChoice(Index, std::int32_t a, std::int32_t b, std::int32_t yn) const noexcept {
    return yn == a + 1 ? b : yn - 1;
  }
  // The energy a labelling starts with: minus the log-potential summed in one
  // running sum, nodes first (the configuration log-potential kernel's order).
  double startEnergy(const std::int32_t* y) const noexcept {
    double logPot = 0;
    for (Index n = 0; n < m_.nNodes; ++n) logPot += std::log(m_.nodePot[at(n, y[n] - 1, m_.nNodes)]);
    for (Index e = 0; e < m_.nEdges; ++e) {
      const Index a = m_.edgeEnds[e] - 1, b = m_.edgeEnds[e + Index{m_.nEdges}] - 1;
      logPot += std::log(m_.edgePot[at(y[a] - 1, y[b] - 1, e, m_.maxState, m_.maxState)]);
    }
    return -logPot;
  }

 private:
  PotentialModel m_;
  double* nodeEnergy_;
  EnergyCache cache_;
};

// The compact model: its node energies as they are, edge energies weight
// times table entry.
class CompactEnergies {
 public:
  CompactEnergies(const CompactModel& m, double*) noexcept : m_(m) {}
  const CompactModel& model() const noexcept { return m_; }
  const double* nodeEnergy() const noexcept { return m_.nodeEnergy; }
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
    const Index nE = m_.nEdges;
    for (Index e = 0; e < nE; ++e) {
      const Index ki = y[m_.edgeEnds[e] - 1] - 1, kj = y[m_.edgeEnds[e + nE] - 1] - 1;
      double* out = moveEdge + 4 * e;
      out[0] = edge(e, s, s);
      out[1] = edge(e, ki, s);
      out[2] = edge(e, s, kj);
      out[3] = edge(e, ki, kj);
    }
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
    const Index n = m_.nNodes, nE = m_.nEdges;
    for (Index i = 0; i < n; ++i) {
      moveNode[i] = node(i, a);
      moveNode[i + n] = node(i, shrinkChoice(i, a, b, y[i]));
    }
    for (Index e = 0; e < nE; ++e) {
      const Index i = m_.edgeEnds[e] - 1, j = m_.edgeEnds[e + nE] - 1;
      const Index ki = shrinkChoice(i, a, b, y[i]), kj = shrinkChoice(j, a, b, y[j]);
      double* out = moveEdge + 4 * e;
      out[0] = edge(e, a, a);
      out[1] = edge(e, ki, a);
      out[2] = edge(e, a, kj);
      out[3] = edge(e, ki, kj);
      adjustShrinkEdge(out, y[i], y[j], a + 1, b + 1);
    }
  }
  double startEnergy(const std::int32_t* y) noexcept { return labelingEnergy(*this, y); }

 private:
  CompactModel m_;
};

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
