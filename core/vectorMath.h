#pragma once
// Elementary functions over arrays, with exactly the bits of the C library's
// scalar functions: out[k] is std::exp(x[k]) (std::pow(x[k], y)), bit for bit,
// for every input (NaN payloads aside). A vector path is used only where it
// has been checked at load time to agree with the host's scalar function on a
// fixed set of inputs covering every range and special case; otherwise each
// element is the scalar function itself.
#include <cstdint>

#include "core/arrays.h"

namespace orvel {

// out[k] = std::exp(x[k]) for k in 0..n-1; x and out may be the same array.
void expArray(const double* x, double* out, Index n) noexcept;

// out[k] = std::pow(x[k], y) for k in 0..n-1; x and out may be the same array.
void powArray(const double* x, double y, double* out, Index n) noexcept;

// The dispatch, open to tests, benchmarks and the offline check.
namespace vectorMath {

enum class Path { scalar, vector };

// The path expArray / powArray take in this process (decided once, at the
// first call).
Path expPath() noexcept;
Path powPath() noexcept;

// Whether this CPU (and its operating system) runs AVX2 and FMA.
bool cpuHasVectorUnits() noexcept;

// The load-time decision: the vector path is taken only where the CPU has
// the units and the vector path agrees with `reference` (the scalar function
// it stands for) bit for bit on the check set.
bool chooseVectorExp(bool cpuSupported, double (*reference)(double)) noexcept;
bool chooseVectorPow(bool cpuSupported, double (*reference)(double, double)) noexcept;

// The vector paths themselves, whatever the decision; only where
// cpuHasVectorUnits(). Lanes outside the vector path's ranges are the scalar
// function, as in expArray / powArray.
void expArrayVector(const double* x, double* out, Index n) noexcept;
void powArrayVector(const double* x, double y, double* out, Index n) noexcept;

// The tables the vector paths use, derived at load time (128 entries each):
// exp[i] = {bits(tail), bits(scale) - (i << 45)} with 2^(i/128) ~= scale * (1 + tail);
// log[i] = {1/c, 0, logC, logCTail}: log(c) rounded to a multiple of 2^-43 and
// the rest of it.
struct Tables {
  alignas(64) std::uint64_t exp[128][2];
  alignas(64) double log[128][4];
};
const Tables& tables() noexcept;

}  // namespace vectorMath
}  // namespace orvel
