#pragma once
// The compact energy model held in vectors, for the energy and move tests and
// the benchmarks: each array in its stored layout, viewed as the kernels'
// CompactModel.
#include <cstdint>
#include <vector>

#include "kernels/energy/compactModel.h"

namespace orvel::testing {

struct CompactModelData {
  std::int32_t nNodes = 0, maxState = 0, nTables = 0;
  std::vector<double> nodeEnergy, edgeTables, edgeWeight;
  // nStates, V and E may stay empty: their views are then null.
  std::vector<std::int32_t> edgeTable, edgeEnds, nStates, V, E;

  std::int32_t nEdges() const { return static_cast<std::int32_t>(edgeTable.size()); }
  CompactModel view() const {
    return {nodeEnergy.data(), edgeTables.data(), edgeTable.data(), edgeWeight.data(),
            edgeEnds.data(),   nStates.data(),    V.data(),         E.data(),
            nNodes,            maxState,          nEdges(),         nTables};
  }
};

}  // namespace orvel::testing
