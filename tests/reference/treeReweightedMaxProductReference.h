#pragma once
// Plain transcription of the tree-reweighted max-product decoder, step by
// step: the oracle of its tests and the baseline of its benchmark. Arguments
// as treeReweightedMaxProduct without the extra scratch (belief, oldMessages,
// messages and nodeProd as in loopyMaxProduct).
#include <cstdint>

namespace orvel::reference {

void treeReweightedMaxProduct(const double* nodePot, const double* edgePot,
                              const std::int32_t* edgeEnds, const std::int32_t* nStates,
                              const std::int32_t* V, const std::int32_t* E,
                              const double* edgeWeights, std::int32_t nNodes,
                              std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                              double* nodeBel, double* belief, double* oldMessages,
                              double* messages, double* nodeProd) noexcept;

}  // namespace orvel::reference
