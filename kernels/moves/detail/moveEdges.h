#pragma once
// What every two-label move (expansion and expansion-shrink, in potentials or
// energies) writes per edge, written once.
#include <cstdint>

#include "core/arrays.h"

namespace orvel::detail {

// The four entries of an edge's move table, in the order (1,1), (2,1), (1,2),
// (2,2): choice 1 of either end is state a, choice 2 of the first end s1 and
// of the second s2 (0-based). entry(u, v) reads the edge's table at (u, v).
template <class Entry>
inline void moveEdgeEntries(Entry entry, Index a, Index s1, Index s2, double* four) {
  four[0] = entry(a, a);
  four[1] = entry(s1, a);
  four[2] = entry(a, s2);
  four[3] = entry(s1, s2);
}

// Choice 2 of a node in the expansion-shrink move of a and b (0-based), yn
// its 1-based current state: b for a node in a, else its own state.
inline std::int32_t shrinkSecondState(std::int32_t yn, std::int32_t a, std::int32_t b) noexcept {
  return yn == a + 1 ? b : yn - 1;
}

}  // namespace orvel::detail
