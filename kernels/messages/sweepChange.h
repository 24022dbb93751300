#pragma once
// The stop rule of the message-passing decoders, taken cheaply and exactly.
//
// The rule compares the change of a sweep, summed row by row over the whole
// column-major message table, with messages::convergenceTolerance. Walking the
// table by rows is slow, so a decoder may instead sum, during the sweep, the
// change of every entry it stores, in its own order, while saving each
// replaced entry into oldMessages (every message is stored once per sweep, and
// the entries never stored equal their saved copies). Any order of summing N
// terms >= 0 lies within gamma_N = N*u/(1 - N*u) of their exact total
// (u = 2^-53), so two orders differ by at most 2.2*N*u times either total when
// N*u <= 0.01: a total farther than 4*N*u times itself from the tolerance
// takes the decision of the specified order, and a nearer one is redone in
// that order. A NaN term makes every order NaN, which is never below.
#include <cstdint>

#include "core/arrays.h"

namespace orvel::messages {

enum class Verdict { below, notBelow, undecided };

// The decision for `total`, a sum in any order of `count` terms >= 0.
Verdict decide(double total, Index count) noexcept;

// The decision after the first sweep, when oldMessages holds its zeros; then
// oldMessages becomes a copy of messages.
bool firstChangeBelow(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                      double* oldMessages) noexcept;

// The decision after a later sweep whose stored entries' changes were summed
// into lanes (maxState of them); messages and oldMessages hold the tables after
// this sweep and after the one before it. A redone sum leaves oldMessages a
// copy of messages.
bool trackedChangeBelow(const double* lanes, std::int32_t maxState, std::int32_t nEdges,
                        const double* messages, double* oldMessages) noexcept;

}  // namespace orvel::messages
