#include "kernels/energy/minSum.h"

#include "kernels/energy/detail/edgeMessage.h"

namespace orvel {

// The caller's shapes scratch is only promised a double's alignment.
static_assert(alignof(energy::TableShape) <= alignof(double));

Index minSumShapeBytes(Index nTables) noexcept {
  return nTables * static_cast<Index>(sizeof(energy::TableShape));
}

}  // namespace orvel
