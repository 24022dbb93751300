#include "kernels/mincut/moveModels.h"

#include <cmath>

namespace orvel {

Index sharedTableCapacity(std::int32_t maxState) noexcept {
  // Tables of more than 2^14 entries are read entry by entry instead.
  const Index perTable = Index{maxState} * maxState;
  return perTable > 0 && perTable <= (Index{1} << 14) ? sharedTableLimit * perTable : 0;
}

Index firstBadPotential(const double* p, Index count) noexcept {
  for (Index k = 0; k < count; ++k)
    if (!(p[k] > 0 && p[k] < HUGE_VAL)) return k;
  return -1;
}

}  // namespace orvel
