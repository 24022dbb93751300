#pragma once
// Elementary functions over arrays, with exactly the bits of the C library's
// scalar functions: out[k] is std::exp(x[k]), bit for bit, for every x
// (NaN payloads aside). A faster path is used only where it has been checked
// at load time to agree with the host's std::exp; otherwise each element is
// std::exp itself.
#include "core/arrays.h"

namespace orvel {

// out[k] = std::exp(x[k]) for k in 0..n-1; x and out may be the same array.
void expArray(const double* x, double* out, Index n) noexcept;

}  // namespace orvel
