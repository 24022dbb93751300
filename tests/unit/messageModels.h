#pragma once
// The decoders' unit tests take their models from the shared test models.
#include "tests/models/testModels.h"

#include "kernels/graph/pairwiseModel.h"

namespace orvel::testing {

// The kernels' view of a test model.
inline PairwiseModel view(const Model& m) {
  return {m.nodePot.data(), m.edgePot.data(), m.edgeEnds.data(), m.nStates.data(),
          m.V.data(),       m.E.data(),       m.nNodes,          m.maxState,
          m.nEdges};
}

}  // namespace orvel::testing
