#pragma once
// The compact energy model, shared by the energy-domain decoders and the move
// loops: a few shared edge tables, each edge naming one table and a weight.
//
//   nodeEnergy  nNodes x maxState doubles: energy of node n in state s at
//               [n + nNodes*s]; +Inf forbids a state; never NaN or -Inf
//               (entries of states s >= nStates(n) are never read)
//   edgeTables  maxState x maxState x nTables doubles, every entry finite;
//               entry (s1, s2, k) at [s1 + maxState*(s2 + maxState*k)]
//   edgeTable   nEdges int32, 1-based table numbers in 1..nTables
//   edgeWeight  nEdges doubles, each finite and >= 0
//   edgeEnds    nEdges x 2 int32, 1-based end nodes, no edge from a node to
//               itself; nStates, V, E as for every Orvel kernel
//
// The energy of edge e with its first end in state s1 and its second in s2 is
// edgeWeight(e) * edgeTables(s1, s2, edgeTable(e)), formed as that one
// product; the energy of a labelling is the sum of its node terms in
// ascending node order, then of its edge terms in ascending edge order.
#include <cstdint>

#include "core/arrays.h"

namespace orvel {

struct CompactModel {
  const double* nodeEnergy;
  const double* edgeTables;
  const std::int32_t* edgeTable;
  const double* edgeWeight;
  const std::int32_t* edgeEnds;
  const std::int32_t* nStates;  // may be null (every node has maxState states), but not for the decoders
  const std::int32_t* V;  // may be null for checkCompactModel and compactEnergy
  const std::int32_t* E;
  std::int32_t nNodes, maxState, nEdges, nTables;
};

// Energies below this magnitude keep every sum the decoders form finite: the
// check refuses a model whose energy scale (the sum of every |finite node
// energy|, plus the summed weights times the largest |entry| of any table)
// passes it.
constexpr double largestEnergyScale = 0x1p900;

// The first fault of a compact model, in the order of the fields below; the
// arrays must hold their stated element counts, edgeEnds' entries must lie in
// 1..nNodes and nStates' in 1..maxState (the gateway checks those first).
struct CompactModelFault {
  enum Kind {
    none,
    tableOutOfRange,  // edgeTable(e) outside 1..nTables          (index = e)
    badWeight,        // edgeWeight(e) negative, NaN or infinite   (index = e)
    selfLoop,         // edgeEnds(e, 1) == edgeEnds(e, 2)           (index = e)
    tableNotFinite,   // an Inf or NaN table entry    (index = offset in edgeTables)
    badNodeEnergy,    // NaN or -Inf for an existing state (index = offset in nodeEnergy)
    allForbidden,     // every state of node n is +Inf               (index = n)
    energyTooLarge,   // the energy scale passes largestEnergyScale (value = scale)
  };
  Kind kind;
  Index index;
  double value;  // the faulty entry (or the scale)
};

CompactModelFault checkCompactModel(const CompactModel& model) noexcept;

// Energy of labelling y (1-based states) in the documented order.
double compactEnergy(const CompactModel& model, const std::int32_t* y) noexcept;

}  // namespace orvel
