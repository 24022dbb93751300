#pragma once
// Edges whose potential tables are equal bit for bit (a Potts grid, a few
// tied weights) read one copy: the sweeps then stream one table instead of
// one per edge, and every message has the same bits, its inputs being the
// same numbers. Equality is exact (bytes compared), so unequal tables are
// never merged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/arrays.h"

namespace orvel::messages {

// The most distinct tables looked for; a model with more shares nothing.
constexpr Index sharedTableLimit = 16;

// For each edge, the edge whose table it reads (the first edge with a table
// equal to its own), when the model has at most sharedTableLimit distinct
// tables of S x S entries among several edges; else empty. An edge is compared
// first with the table the edge before matched, so a one-table model costs
// one comparison an edge and a model of distinct tables stops within its
// first sharedTableLimit + 1 edges.
inline std::vector<std::int32_t> findSharedTables(const double* edgePot, Index S,
                                                  std::int32_t nEdges) {
  std::vector<std::int32_t> owner;
  if (nEdges < 2 * sharedTableLimit) return owner;
  const std::size_t bytes = static_cast<std::size_t>(S * S) * sizeof(double);
  const auto table = [&](Index e) { return edgePot + S * S * e; };
  std::int32_t distinct[sharedTableLimit];
  Index count = 0, last = 0;
  owner.resize(static_cast<std::size_t>(nEdges));
  for (std::int32_t e = 0; e < nEdges; ++e) {
    Index match = count;
    if (count > 0 && std::memcmp(table(e), table(distinct[last]), bytes) == 0) match = last;
    for (Index k = 0; k < count && match == count; ++k)
      if (k != last && std::memcmp(table(e), table(distinct[k]), bytes) == 0) match = k;
    if (match == count) {
      if (count == sharedTableLimit) return {};
      distinct[count++] = e;
    }
    owner[static_cast<std::size_t>(e)] = distinct[match];
    last = match;
  }
  return owner;
}

}  // namespace orvel::messages
