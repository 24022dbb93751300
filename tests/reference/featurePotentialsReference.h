#pragma once
// Plain transcription of the log-linear potentials (node pass, then edge
// pass; entries in storage order of their states, features ascending inside).
#include <cstdint>

namespace orvel::reference {

void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t i, double* nodePot,
                       double* edgePot) noexcept;

}  // namespace orvel::reference
