/*
 * Fills the message table with its uniform start and measures how far it has moved since the saved
 * copy, refreshing that copy on the way.
 */
#include "kernels/messages/messagePassing.h"

namespace orvel::messages {

void initialMessages(const std::int32_t* edgeEnds, const std::int32_t* nStates,
                     std::int32_t maxState, std::int32_t nEdges, double* messages) noexcept {
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t sa = nStates[edgeEnds[e] - 1];
    const std::int32_t sb = nStates[edgeEnds[e + nEdges] - 1];
    // Columns 0..nEdges-1 run to each edge's second end, so a receiver with 4 states gets 0.25 in
    // each.
    for (Index s = 0; s < sb; ++s) messages[at(s, e, maxState)] = 1.0 / sb;
    for (Index s = 0; s < sa; ++s) messages[at(s, nEdges + e, maxState)] = 1.0 / sa;
  }
}

double messageChange(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                     double* oldMessages) noexcept {
  const Index nColumns = 2 * Index{nEdges};
  double change = 0;
  // The row order fixes the rounding of the sum, which settle relies on.
  for (Index s = 0; s < maxState; ++s) {
    for (Index c = 0; c < nColumns; ++c) {
      const Index i = at(s, c, maxState);
      change += absDiff(messages[i], oldMessages[i]);
      oldMessages[i] = messages[i];
    }
  }
  return change;
}

}  // namespace orvel::messages
