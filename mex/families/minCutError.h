#pragma once
// The min-cut library reports an allocation failure through a plain function
// pointer (no context) and must not see it return: the plug-in that cuts
// passes minCutOutOfMemory<"Orvel:<plug-in>:outOfMemory">, which ends the
// call through the host's error.
#include <algorithm>
#include <cstddef>

#include "mex/host.h"

namespace orvel::mex {

// A string literal usable as a template argument.
template <std::size_t N>
struct Literal {
  char text[N];
  constexpr Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <Literal identifier>
void minCutOutOfMemory(const char* what) {
  mexErrMsgIdAndTxt(identifier.text, "the min-cut graph: %s", what);
}

}  // namespace orvel::mex
