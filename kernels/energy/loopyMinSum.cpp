/*
 * Decodes by loopy min-sum, handing the caller's buffers and stop settings unchanged to the
 * iteration template in minSumPasses.h.
 */
#include "kernels/energy/loopyMinSum.h"

#include "kernels/energy/detail/minSumPasses.h"

namespace orvel {

RunReport loopyMinSum(const CompactModel& model, std::int32_t maxIter, double tolerance,
                      const Cancel& cancel, std::int32_t* y, double* trace,
                      const MinSumScratch& scratch, ThreadUse threads,
                      const MinSumProgress& progress) noexcept {
  // The false argument selects the loopy variant, in which tolerance limits the message change
  // instead of the bound's rise.
  return energy::minSumDecode<false>(model, maxIter, tolerance, cancel, y, trace, scratch,
                                     threads, progress);
}

}  // namespace orvel
