/*
 * Decides whether a sweep changed the messages by less than the tolerance, using a sum taken in
 * whatever order is cheap. Both entry points pass their total through decide, and settle repeats
 * the sum in the specified order only when rounding could alter the answer.
 */
#include "kernels/messages/sweepChange.h"

#include <cstring>
#include <limits>

#include "kernels/messages/messagePassing.h"

namespace orvel::messages {
namespace {

bool settle(Verdict v, std::int32_t maxState, std::int32_t nEdges, const double* messages,
            double* oldMessages) {
  if (v == Verdict::undecided)
    return messageChange(maxState, nEdges, messages, oldMessages) < convergenceTolerance;
  return v == Verdict::below;
}

}  // namespace

Verdict decide(double total, Index count) noexcept {
  // NaN fails both comparisons below and would otherwise cost a pointless redo.
  if (total != total) return Verdict::notBelow;
  constexpr double u = std::numeric_limits<double>::epsilon() / 2;
  const double nu = static_cast<double>(count) * u;
  if (nu > 0.01) return Verdict::undecided;
  // For a million entries nu is about 1.1e-10, so 0.00009 is clearly below, while a total of
  // exactly 0.0001 is undecided.
  const double margin = 4 * nu * total;  // an infinite total stays undecided
  if (total + margin < convergenceTolerance) return Verdict::below;
  if (total - margin > convergenceTolerance) return Verdict::notBelow;
  return Verdict::undecided;
}

bool firstChangeBelow(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                      double* oldMessages) noexcept {
  const Index count = Index{maxState} * 2 * nEdges;
  double total = 0;
  for (Index i = 0; i < count; ++i) total += absDiff(messages[i], oldMessages[i]);
  const bool below = settle(decide(total, count), maxState, nEdges, messages, oldMessages);
  // Must follow settle, whose redo still needs the old values.
  if (count > 0)
    std::memcpy(oldMessages, messages, static_cast<std::size_t>(count) * sizeof(double));
  return below;
}

bool trackedChangeBelow(const double* lanes, std::int32_t maxState, std::int32_t nEdges,
                        const double* messages, double* oldMessages) noexcept {
  double total = 0;
  for (Index s = 0; s < maxState; ++s) total += lanes[s];
  return settle(decide(total, Index{maxState} * 2 * nEdges), maxState, nEdges, messages,
                oldMessages);
}

}  // namespace orvel::messages
