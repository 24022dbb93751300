/*
 * Small helpers for the move loops: the size of the shared-table scratch, a validity scan over
 * potentials, and the growing energy series behind a trace.
 */
#include "kernels/moves/moveModels.h"

#include <cmath>
#include <cstdlib>

namespace orvel {

Index sharedTableCapacity(std::int32_t maxState) noexcept {
  // Tables of more than 2^14 entries are read entry by entry instead.
  const Index perTable = Index{maxState} * maxState;
  // With maxState 128 a table has 16384 entries and the result is 64 * 16384; 129 gives 16641
  // entries, so 0.
  return perTable > 0 && perTable <= (Index{1} << 14) ? sharedTableLimit * perTable : 0;
}

Index firstBadPotential(const double* p, Index count) noexcept {
  // Negated so that NaN, which fails every comparison, counts as bad.
  for (Index k = 0; k < count; ++k)
    if (!(p[k] > 0 && p[k] < HUGE_VAL)) return k;
  return -1;
}

EnergySeries::~EnergySeries() { std::free(data_); }

bool EnergySeries::push(double x) noexcept {
  if (size_ == capacity_) {
    const Index grown = capacity_ > 0 ? 2 * capacity_ : 64;
    // Kept apart from data_ because a failed realloc leaves the old block allocated, and data_
    // must still own it.
    void* more = std::realloc(data_, static_cast<std::size_t>(grown) * sizeof(double));
    if (!more) return false;
    data_ = static_cast<double*>(more);
    capacity_ = grown;
  }
  data_[size_++] = x;
  return true;
}

}  // namespace orvel
