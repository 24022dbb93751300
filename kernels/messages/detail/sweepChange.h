#pragma once
// The stop rule of the message-passing kernels, taken cheaply and exactly.
//
// The rule compares the change of a sweep, summed row by row over the whole
// column-major message table, with convergenceTolerance. Walking the table by
// rows is slow, so the sweep driver instead sums, while it stores each message,
// the change of every entry it stores, in its own order (every message is
// stored once per sweep, and the entries never stored do not change). Any
// order of summing N terms >= 0 lies within gamma_N = N*u/(1 - N*u) of their
// exact total (u = 2^-53), so two orders differ by at most 2.2*N*u times
// either total when N*u <= 0.01: a total farther than 4*N*u times itself from
// the tolerance takes the decision of the specified order, and a nearer one is
// redone in that order. A NaN term makes every order NaN, which is never
// below.
#include <limits>

#include "core/arrays.h"
#include "kernels/messages/detail/messagePassing.h"

namespace orvel::messages {

enum class Verdict { below, notBelow, undecided };

// The decision for `total`, a sum in any order of `count` terms >= 0.
inline Verdict decide(double total, Index count) noexcept {
  if (total != total) return Verdict::notBelow;
  constexpr double u = std::numeric_limits<double>::epsilon() / 2;
  const double nu = static_cast<double>(count) * u;
  if (nu > 0.01) return Verdict::undecided;
  const double margin = 4 * nu * total;  // an infinite total stays undecided
  if (total + margin < convergenceTolerance) return Verdict::below;
  if (total - margin > convergenceTolerance) return Verdict::notBelow;
  return Verdict::undecided;
}

}  // namespace orvel::messages
