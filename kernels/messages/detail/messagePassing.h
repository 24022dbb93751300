#pragma once
// Steps of the specified message-passing algorithm that every message rule
// shares. Layouts as in kernels/messages/loopyMaxProduct.h.
#include <cstdint>

#include "core/arrays.h"

namespace orvel::messages {

// Sweeps stop once the summed absolute change of the messages is below this.
constexpr double convergenceTolerance = 0.0001;

// The messages along edges from .. to - 1 uniform over the states of the
// node that receives each, and 0 beyond them (whatever the table held).
inline void initialMessages(const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            std::int32_t maxState, std::int32_t nEdges, double* messages,
                            Index from, Index to) noexcept {
  for (Index e = from; e < to; ++e) {
    const std::int32_t sa = nStates[edgeEnds[e] - 1];
    const std::int32_t sb = nStates[edgeEnds[e + nEdges] - 1];
    for (Index s = 0; s < maxState; ++s) messages[at(s, e, maxState)] = s < sb ? 1.0 / sb : 0.0;
    for (Index s = 0; s < maxState; ++s)
      messages[at(s, nEdges + e, maxState)] = s < sa ? 1.0 / sa : 0.0;
  }
}

// Summed absolute change of every entry, row by row, each entry copied into
// oldMessages as it is counted: the specified change of a sweep.
inline double messageChange(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                            double* oldMessages) noexcept {
  const Index nColumns = 2 * Index{nEdges};
  double change = 0;
  for (Index s = 0; s < maxState; ++s) {
    for (Index c = 0; c < nColumns; ++c) {
      const Index i = at(s, c, maxState);
      change += absDiff(messages[i], oldMessages[i]);
      oldMessages[i] = messages[i];
    }
  }
  return change;
}

// Divides values[0 .. count-1] by their sum, taken in ascending order.
inline void normalise(double* values, Index count) noexcept {
  double sum = 0;
  for (Index s = 0; s < count; ++s) sum += values[s];
  for (Index s = 0; s < count; ++s) values[s] /= sum;
}

}  // namespace orvel::messages
