#pragma once
// Plain transcription of the pseudo-likelihood objective: node by node, the
// conditional of the node given its neighbours' observed states, the loss
// update, then the node and edge gradient terms.
#include <cstdint>

namespace orvel::reference {

void accumulatePseudoLoss(double* loss, double* grad, const double* nodePot,
                          const double* edgePot, const std::int32_t* edgeEnds,
                          const std::int32_t* V, const std::int32_t* E,
                          const std::int32_t* nStates, const std::int32_t* nodeMap,
                          const std::int32_t* edgeMap, const double* nodeFeatures,
                          const double* edgeFeatures, const std::int32_t* Y, std::int32_t nNodes,
                          std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                          std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures, std::int32_t i,
                          double* condDist) noexcept;

}  // namespace orvel::reference
