#include "kernels/energy/loopyMinSum.h"

#include "kernels/energy/detail/minSumPasses.h"

namespace orvel {

MinSumResult loopyMinSum(const CompactModel& model, std::int32_t maxIter, double tolerance,
                         const Cancel& cancel, std::int32_t* y, double* trace,
                         const MinSumScratch& scratch, ThreadUse threads) noexcept {
  return energy::minSumDecode<false>(model, maxIter, tolerance, cancel, y, trace, scratch,
                                          threads);
}

}  // namespace orvel
