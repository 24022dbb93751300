#pragma once
// Plain transcription of the loopy max-product decoder, step by step: the
// oracle of the decoder tests and the baseline of the decoder benchmark.
// Arguments as loopyMaxProduct (kernels/messages/loopyMaxProduct.h).
#include <cstdint>

namespace orvel::reference {

// Column of the message into node n along edge e: e when n is the second end.
std::int32_t incoming(const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t n,
                      std::int32_t e) noexcept;

// Every message uniform over the states of the node that receives it.
void initialMessages(const std::int32_t* edgeEnds, const std::int32_t* nStates,
                     std::int32_t maxState, std::int32_t nEdges, double* messages) noexcept;

// Summed absolute change, row by row (all columns of a row in turn), copying
// each entry into oldMessages as it is counted.
double messageChange(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                     double* oldMessages) noexcept;

void loopyMaxProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* belief, double* oldMessages,
                     double* messages, double* nodeProd) noexcept;

}  // namespace orvel::reference
