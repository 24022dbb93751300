#pragma once
// Shared array conventions of every Orvel kernel.
//
// Every model reaches a kernel as dense column-major arrays: element (i, j) of
// an m x n array lies at i + m*j, element (i, j, k) of an m x n x p array at
// i + m*(j + n*k). Node, state, edge and parameter numbers are 1-based in
// storage (as the host passes them); kernels subtract 1 where they index.
// Integer arrays are int32, real tables double.
//
// Sizes (nNodes, nEdges, maxState, ...) are 32-bit signed in every interface,
// but offsets are formed in 64 bits: s1 + maxState*(s2 + maxState*e) passes
// 2^31 on a large model, and a 32-bit offset would wrap and read wrong memory.
#include <cstddef>
#include <cstdint>

namespace orvel {

using Index = std::ptrdiff_t;

// Offset of element (i, j) of a column-major array with m rows.
constexpr Index at(Index i, Index j, Index m) noexcept { return i + m * j; }

// Offset of element (i, j, k) of a column-major m x n x p array.
constexpr Index at(Index i, Index j, Index k, Index m, Index n) noexcept {
  return i + m * (j + n * k);
}

// Largest of values[0 .. count-1], starting from 0: an empty vector, or one
// whose entries are all <= 0, gives 0.
std::int32_t maxEntry(const std::int32_t* values, std::int32_t count) noexcept;

// Absolute difference of a and b, formed as the larger minus the smaller.
inline double absDiff(double a, double b) noexcept { return b < a ? a - b : b - a; }

}  // namespace orvel
