#pragma once
// The adjustment of an expansion-shrink move's edge energies that lets a
// minimum cut carry them, shared by the potential and the energy forms.
#include <cstdint>

namespace orvel::detail {

// four holds the edge's energies (1,1), (2,1), (1,2), (2,2); y1 and y2 are the
// 1-based current states of its first and second end. Tested in this order,
// with strict comparisons, so a tie or a not-a-number leaves the entry as it
// is; at most one entry changes.
inline void adjustShrinkEdge(double* four, std::int32_t y1, std::int32_t y2, std::int32_t expansion,
                             std::int32_t shrink) noexcept {
  double& q11 = four[0];
  double& q21 = four[1];
  double& q12 = four[2];
  double& q22 = four[3];
  if (y1 == expansion && y2 == shrink) {
    const double moved = (q12 + q21) - q22;
    if (moved < q11) q11 = moved;
  } else if (y1 == expansion) {
    const double moved = (q11 + q22) - q12;
    if (moved > q21) q21 = moved;
  } else if (y2 == expansion) {
    const double moved = (q11 + q22) - q21;
    if (moved > q12) q12 = moved;
  } else {
    const double moved = (q12 + q21) - q11;
    if (moved < q22) q22 = moved;
  }
}

}  // namespace orvel::detail
