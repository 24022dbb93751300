#include "core/vectorMath.h"

#include <cmath>

namespace orvel {

void expArray(const double* x, double* out, Index n) noexcept {
  for (Index k = 0; k < n; ++k) out[k] = std::exp(x[k]);
}

}  // namespace orvel
