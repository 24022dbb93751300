#pragma once
// The energies a move loop reads, in one interface over both model forms, so
// that each loop is written once. Sums run in the order the Orvel m-code move
// loops sum them, and every energy is the bits those loops use, so that the
// compiled loops give their results exactly.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels/moves/buildExpandMove.h"
#include "kernels/moves/buildExpandShrinkMove.h"
#include "kernels/moves/detail/energyCache.h"
#include "kernels/moves/detail/moveEdges.h"
#include "kernels/moves/detail/shrinkRule.h"
#include "kernels/moves/moveModels.h"

namespace orvel::detail {

// The edges of an expansion move to state s: energies (1,1), (2,1), (1,2),
// (2,2) of each edge, read through energies.edge(e, u, v), y the current
// 1-based states.
template <class Energies>
void expandEdges(Energies& energies, std::int32_t s, const std::int32_t* y,
                 double* moveEdge) noexcept {
  const auto& model = energies.model();
  const Index nEdges = model.nEdges;
  for (Index e = 0; e < nEdges; ++e)
    moveEdgeEntries([&](Index u, Index v) { return energies.edge(e, u, v); }, s,
                    y[model.edgeEnds[e] - 1] - 1, y[model.edgeEnds[e + nEdges] - 1] - 1,
                    moveEdge + 4 * e);
}

// Edge e of the expansion-shrink move of a and b, adjusted for the cut.
// roundTrip(energy) gives the energy the loop uses for an adjusted energy.
template <class Energies, class RoundTrip>
void shrinkEdge(Energies& energies, Index e, std::int32_t a, std::int32_t b, const std::int32_t* y,
                double* four, RoundTrip roundTrip) noexcept {
  const auto& model = energies.model();
  const Index n1 = model.edgeEnds[e] - 1, n2 = model.edgeEnds[e + model.nEdges] - 1;
  moveEdgeEntries([&](Index u, Index v) { return energies.edge(e, u, v); }, a,
                  energies.shrinkChoice(n1, a, b, y[n1]), energies.shrinkChoice(n2, a, b, y[n2]),
                  four);
  adjustShrinkEdge(four, y[n1], y[n2], a + 1, b + 1);
  for (int k = 0; k < 4; ++k) four[k] = roundTrip(four[k]);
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
      : model_(m), nodeEnergy_(nodeEnergy), edgeTable_(edgeTable), tableEnergy_(tableEnergy) {
    for (Index k = 0; k < Index{m.nNodes} * m.maxState; ++k)
      nodeEnergy_[k] = -std::log(m.nodePot[k]);
    shared_ = sharedTableCapacity(m.maxState) > 0 && tableEnergy != nullptr && findTables();
  }
  const PotentialModel& model() const noexcept { return model_; }
  double node(Index n, Index s) const noexcept { return nodeEnergy_[at(n, s, model_.nNodes)]; }
  double edge(Index e, Index u, Index v) noexcept {
    const Index maxState = model_.maxState;
    if (shared_) return tableEnergy_[at(u, v, edgeTable_[e], maxState, maxState)];
    return cache_(model_.edgePot[at(u, v, e, maxState, maxState)]);
  }
  // The expansion move of state s in energies: buildExpandMove's node half on
  // the node energies; where the tables are shared the edges from their
  // energies, else its edge half on the potentials, each entry then turned
  // into its energy.
  void expandMove(std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                  double* moveNode, double* moveEdge) noexcept {
    buildExpandMoveNodes(nodeEnergy_, model_.nNodes, s, y, swapPositions, moveNode);
    if (shared_) {
      expandEdges(*this, s, y, moveEdge);
    } else {
      buildExpandMoveEdges(model_.edgePot, model_.maxState, model_.edgeEnds, model_.nEdges, s, y,
                           swapPositions, moveEdge);
      for (Index k = 0; k < 4 * Index{model_.nEdges}; ++k) moveEdge[k] = cache_(moveEdge[k]);
    }
  }
  // The expansion-shrink move of states a and b (0-based) in energies:
  // buildExpandShrinkMove's node half; each adjusted edge energy goes
  // through its potential exp(-energy) and back, as buildExpandShrinkMove's
  // potentials would, unless that potential is 0 or Inf (|energy| beyond
  // about 709), where the energy itself stands: the energies a double holds
  // stay cuttable.
  void shrinkMove(std::int32_t a, std::int32_t b, const std::int32_t* y, double* moveNode,
                  double* moveEdge) noexcept {
    buildExpandShrinkMoveNodes(y, a, b, nodeEnergy_, model_.nNodes, moveNode);
    for (Index e = 0; e < model_.nEdges; ++e) shrinkEdgeOf(e, a, b, y, moveEdge + 4 * e);
  }
  // Edge e of that move alone.
  void shrinkEdgeOf(Index e, std::int32_t a, std::int32_t b, const std::int32_t* y,
                    double* four) noexcept {
    shrinkEdge(*this, e, a, b, y, four, [this](double energy) {
      const double p = std::exp(-energy);
      return p > 0 && p < HUGE_VAL ? cache_(p) : energy;
    });
  }
  // Choice 2 of node n in that move, 0-based: b for a node in a, else its state.
  std::int32_t shrinkChoice(Index, std::int32_t a, std::int32_t b, std::int32_t yn) const noexcept {
    return shrinkSecondState(yn, a, b);
  }

 private:
  // Numbers each edge's table among the distinct ones (equal bits), their
  // energies in tableEnergy_; false when there are more than maxTables.
  bool findTables() noexcept {
    const Index perTable = Index{model_.maxState} * model_.maxState;
    const std::size_t bytes = static_cast<std::size_t>(perTable) * sizeof(double);
    const double* first[maxTables];
    int nTables = 0, last = 0;
    for (Index e = 0; e < model_.nEdges; ++e) {
      const double* pot = model_.edgePot + perTable * e;
      int table = last;
      if (nTables == 0 || std::memcmp(pot, first[table], bytes) != 0) {
        for (table = 0; table < nTables && std::memcmp(pot, first[table], bytes) != 0; ++table) {
        }
        if (table == nTables) {
          if (nTables == maxTables) return false;
          first[nTables++] = pot;
          for (Index k = 0; k < perTable; ++k)
            tableEnergy_[perTable * table + k] = -std::log(pot[k]);
        }
      }
      edgeTable_[e] = table;
      last = table;
    }
    return true;
  }

  PotentialModel model_;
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
  explicit CompactEnergies(const CompactModel& m) noexcept : model_(m) {}
  const CompactModel& model() const noexcept { return model_; }
  double node(Index n, Index s) const noexcept {
    return model_.nodeEnergy[at(n, s, model_.nNodes)];
  }
  double edge(Index e, Index u, Index v) const noexcept {
    const Index maxState = model_.maxState;
    return model_.edgeWeight[e] *
           model_.edgeTables[at(u, v, model_.edgeTable[e] - 1, maxState, maxState)];
  }
  void expandMove(std::int32_t s, const std::int32_t* y, const std::int32_t* swapPositions,
                  double* moveNode, double* moveEdge) const noexcept {
    // The node columns as buildExpandMove copies them; the edges from the tables.
    buildExpandMoveNodes(model_.nodeEnergy, model_.nNodes, s, y, swapPositions, moveNode);
    expandEdges(*this, s, y, moveEdge);
  }
  // Choice 2 of node n in the expansion-shrink move of a and b, 0-based: b
  // for a node in a, unless b is forbidden there (its energy +Inf), when the
  // node keeps a; any other node keeps its state.
  std::int32_t shrinkChoice(Index n, std::int32_t a, std::int32_t b,
                            std::int32_t yn) const noexcept {
    if (yn != a + 1) return yn - 1;
    return node(n, b) == HUGE_VAL ? a : b;
  }
  // The same move in energies: node columns as buildExpandShrinkMove copies
  // them, edges from the tables, adjusted by the same rule without the round
  // trip through potentials.
  void shrinkMove(std::int32_t a, std::int32_t b, const std::int32_t* y, double* moveNode,
                  double* moveEdge) const noexcept {
    const Index nNodes = model_.nNodes;
    for (Index n = 0; n < nNodes; ++n) {
      moveNode[n] = node(n, a);
      moveNode[n + nNodes] = node(n, shrinkChoice(n, a, b, y[n]));
    }
    for (Index e = 0; e < model_.nEdges; ++e) shrinkEdgeOf(e, a, b, y, moveEdge + 4 * e);
  }
  // Edge e of that move alone.
  void shrinkEdgeOf(Index e, std::int32_t a, std::int32_t b, const std::int32_t* y,
                    double* four) const noexcept {
    shrinkEdge(*this, e, a, b, y, four, [](double energy) { return energy; });
  }

 private:
  CompactModel model_;
};

// The energy a loop starts its trace with: the node terms, then the edge
// terms, in one running sum (the configuration log-potential kernel's order:
// negation commutes exactly with rounding, so in potentials this is minus
// that kernel's log-potential, bit for bit, without a logarithm).
template <class Energies>
double startEnergy(Energies& energies, const std::int32_t* y) noexcept {
  const auto& model = energies.model();
  double energy = 0;
  for (Index n = 0; n < model.nNodes; ++n) energy += energies.node(n, y[n] - 1);
  for (Index e = 0; e < model.nEdges; ++e)
    energy += energies.edge(e, y[model.edgeEnds[e] - 1] - 1,
                            y[model.edgeEnds[e + Index{model.nEdges}] - 1] - 1);
  return energy;
}

// The energy of a labelling: the node terms summed, the edge terms summed,
// then the two sums added.
template <class Energies>
double labelingEnergy(Energies& energies, const std::int32_t* y) noexcept {
  const auto& model = energies.model();
  double nodeSum = 0, edgeSum = 0;
  for (Index n = 0; n < model.nNodes; ++n) nodeSum += energies.node(n, y[n] - 1);
  for (Index e = 0; e < model.nEdges; ++e)
    edgeSum += energies.edge(e, y[model.edgeEnds[e] - 1] - 1,
                             y[model.edgeEnds[e + Index{model.nEdges}] - 1] - 1);
  return nodeSum + edgeSum;
}

// The energy of candidate minus that of y, over the nodes that differ and
// the edges that touch them: node differences summed, edge differences
// summed, then the two sums added. moved marks the nodes that differ.
template <class Energies>
double energyChange(Energies& energies, const std::int32_t* y, const std::int32_t* candidate,
                    const std::uint8_t* moved) noexcept {
  const auto& model = energies.model();
  const Index nEdges = model.nEdges;
  double nodeSum = 0, edgeSum = 0;
  for (Index n = 0; n < model.nNodes; ++n)
    if (moved[n]) nodeSum += energies.node(n, candidate[n] - 1) - energies.node(n, y[n] - 1);
  for (Index e = 0; e < nEdges; ++e) {
    const Index n1 = model.edgeEnds[e] - 1, n2 = model.edgeEnds[e + nEdges] - 1;
    if (moved[n1] || moved[n2])
      edgeSum += energies.edge(e, candidate[n1] - 1, candidate[n2] - 1) -
                 energies.edge(e, y[n1] - 1, y[n2] - 1);
  }
  return nodeSum + edgeSum;
}

}  // namespace orvel::detail
