#pragma once
// Plain transcription of loopy sum-product, step by step: the oracle of its
// tests and the baseline of its benchmark. Arguments as loopySumProduct
// (kernels/messages/loopySumProduct.h); the helpers of the loopy max-product
// transcription are shared.
#include <cstdint>

namespace orvel::reference {

void loopySumProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* edgeBel, double* logZ,
                     double* belief, double* oldMessages, double* messages, double* nodeProd,
                     double* work) noexcept;

}  // namespace orvel::reference
