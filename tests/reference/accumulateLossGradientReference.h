#pragma once
// Plain transcription of the likelihood gradient accumulation: node pass, then
// edge pass, each update of grad stored before the next.
#include <cstdint>

namespace orvel::reference {

void accumulateLossGradient(double* grad, const double* nodeBel, const double* edgeBel,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* nodeMap, const std::int32_t* edgeMap,
                            const double* nodeFeatures, const double* edgeFeatures,
                            const std::int32_t* Y, std::int32_t nNodes, std::int32_t nEdges,
                            std::int32_t maxState, std::int32_t nInstances,
                            std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                            std::int32_t i) noexcept;

}  // namespace orvel::reference
