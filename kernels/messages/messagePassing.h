#pragma once
// Steps shared by the two message-passing decoders (loopyMaxProduct,
// treeReweightedMaxProduct). Layouts as in loopyMaxProduct.h.
#include <cstdint>

#include "core/arrays.h"

namespace orvel::messages {

// Sweeps stop once the summed absolute change of the messages is below this.
constexpr double convergenceTolerance = 0.0001;

// Column of the message into node n along edge e: e when n is the edge's
// second end, nEdges + e otherwise (so a self-loop reads column e).
inline Index incoming(const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t n,
                      std::int32_t e) noexcept {
  return n == edgeEnds[e + Index{nEdges}] - 1 ? e : Index{nEdges} + e;
}

// Every message uniform over the states of the node that receives it.
void initialMessages(const std::int32_t* edgeEnds, const std::int32_t* nStates,
                     std::int32_t maxState, std::int32_t nEdges, double* messages) noexcept;

// Summed absolute change of every entry, row by row, each entry copied into
// oldMessages as it is counted.
double messageChange(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                     double* oldMessages) noexcept;

// Divides values[0 .. count-1] by their sum, taken in ascending order.
inline void normalise(double* values, Index count) noexcept {
  double sum = 0;
  for (Index s = 0; s < count; ++s) sum += values[s];
  for (Index s = 0; s < count; ++s) values[s] /= sum;
}

}  // namespace orvel::messages
