#pragma once
// The adjustment of an expansion-shrink move's edge energies that lets a
// minimum cut carry them, shared by the potential and the energy forms.
#include <cstdint>

namespace orvel::detail {

// E holds the edge's energies (1,1), (2,1), (1,2), (2,2); yi and yj are the
// 1-based current states of its first and second end. Tested in this order,
// with strict comparisons, so a tie or a not-a-number leaves the entry as it
// is; at most one entry changes.
inline void adjustShrinkEdge(double* E, std::int32_t yi, std::int32_t yj, std::int32_t expansion,
                             std::int32_t shrink) noexcept {
  double& E11 = E[0];
  double& E21 = E[1];
  double& E12 = E[2];
  double& E22 = E[3];
  if (yi == expansion && yj == shrink) {
    const double t = (E12 + E21) - E22;
    if (t < E11) E11 = t;
  } else if (yi == expansion) {
    const double t = (E11 + E22) - E12;
    if (t > E21) E21 = t;
  } else if (yj == expansion) {
    const double t = (E11 + E22) - E21;
    if (t > E12) E12 = t;
  } else {
    const double t = (E12 + E21) - E11;
    if (t < E22) E22 = t;
  }
}

}  // namespace orvel::detail
