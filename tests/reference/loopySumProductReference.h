#pragma once
// Plain transcriptions of loopy and tree-reweighted sum-product, step by
// step: the oracles of their tests and the baselines of their benchmarks.
// Arguments as loopySumProduct (kernels/messages/loopySumProduct.h) and
// treeReweightedSumProduct (kernels/messages/treeReweightedSumProduct.h); the
// helpers of the loopy max-product transcription are shared. Both call the
// C++ allocator.
#include <cstdint>

namespace orvel::reference {

void loopySumProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* edgeBel, double* logZ,
                     double* belief, double* oldMessages, double* messages, double* nodeProd,
                     double* work, double damping = 0) noexcept;

void treeReweightedSumProduct(const double* nodePot, const double* edgePot,
                              const std::int32_t* edgeEnds, const std::int32_t* nStates,
                              const std::int32_t* V, const std::int32_t* E,
                              const double* edgeWeights, std::int32_t nNodes,
                              std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                              double* nodeBel, double* edgeBel, double* logZ, double* belief,
                              double* oldMessages, double* messages, double* nodeProd,
                              double* work, double damping = 0) noexcept;

}  // namespace orvel::reference
