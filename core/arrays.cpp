/*
 * Finds the largest entry of an int32 array in one pass, never below 0.
 */
#include "core/arrays.h"

namespace orvel {

std::int32_t maxEntry(const std::int32_t* values, std::int32_t count) noexcept {
  std::int32_t result = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (values[i] > result) result = values[i];
  }
  return result;
}

}  // namespace orvel
