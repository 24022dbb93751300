#pragma once
// One edge's min-sum message, by the general rule or, for a recognised table,
// over a band of distances; both give the same doubles on every input.
//
// The general rule, into a receiver with Sr states from a sender with Ss
// states and sender values h (finite or +Inf, at least one finite):
//   raw(x) = min over t < Ss of h(t) + (w * T(t, x))
// with T the edge's table read with the sender's state on its own axis, each
// candidate formed as that one product and that one sum.
//
// A table is banded when T(a, b) = f(|a - b|) for every entry (== on
// doubles), with f(d) <= top for d < reach and f(d) = top for d >= reach,
// top the largest entry: Potts (reach 1), truncated linear and truncated
// quadratic tables are banded, with reach 1 + the last distance below the
// truncation. For w >= 0 the rounding of a sum and of a product is monotone,
// so for a banded table
//   raw(x) = min( min over |t - x| < reach of h(t) + (w * f(|t - x|)),
//                 (min over t of h(t)) + (w * top) ):
// the sources outside the band all have the candidate h(t) + (w * top), whose
// least is the second term, and a source inside the band has a candidate no
// larger than its own h(t) + (w * top). A minimum is one double whatever the
// order it is taken in, so this is raw(x) to the bit (zeros aside, whose sign
// the normalisation removes), at Sr * (2 * reach - 1) candidates.
#include <cstdint>

#include "core/arrays.h"
#include "kernels/energy/minSum.h"

namespace orvel::energy {

// Shape of one maxState x maxState table.
inline TableShape tableShape(const double* T, Index S) noexcept {
  TableShape shape{S, 0, 0, true};
  if (S == 0) return shape;
  double top = T[0], least = T[0];
  for (Index k = 1; k < S * S; ++k) {
    top = T[k] > top ? T[k] : top;
    least = T[k] < least ? T[k] : least;
  }
  shape.top = top;
  shape.least = least;
  for (Index b = 0; b < S && shape.banded; ++b)
    for (Index a = 0; a < S; ++a)
      if (!(T[a + S * b] == T[(a > b ? a - b : b - a)])) {
        shape.banded = false;
        break;
      }
  if (!shape.banded) return shape;
  Index reach = S;
  while (reach > 1 && T[reach - 1] == top) --reach;
  shape.reach = reach;
  return shape;
}

// raw(x) by the general rule. table: the edge's maxState x maxState block;
// senderFirst: the sender is the edge's first end (its state indexes rows).
inline void generalMessage(const double* h, const double* table, Index S, Index Ss, Index Sr,
                           double w, bool senderFirst, double* raw) noexcept {
  if (senderFirst) {
    for (Index x = 0; x < Sr; ++x) {
      const double* column = table + S * x;
      double best = h[0] + w * column[0];
      for (Index t = 1; t < Ss; ++t) {
        const double candidate = h[t] + w * column[t];
        best = candidate < best ? candidate : best;
      }
      raw[x] = best;
    }
    return;
  }
  for (Index x = 0; x < Sr; ++x) raw[x] = h[0] + w * table[x];
  for (Index t = 1; t < Ss; ++t) {
    const double ht = h[t];
    const double* column = table + S * t;
    for (Index x = 0; x < Sr; ++x) {
      const double candidate = ht + w * column[x];
      raw[x] = candidate < raw[x] ? candidate : raw[x];
    }
  }
}

// raw(x) for a banded table with distance profile f (f(d) = T(d, 0)).
// weighted: reach doubles of scratch.
inline void bandedMessage(const double* h, const double* f, const TableShape& shape, Index Ss,
                          Index Sr, double w, double* raw, double* weighted) noexcept {
  double least = h[0];
  for (Index t = 1; t < Ss; ++t) least = h[t] < least ? h[t] : least;
  const double far = least + w * shape.top;
  for (Index x = 0; x < Sr; ++x) raw[x] = far;
  const Index reach = shape.reach;
  for (Index d = 0; d < reach; ++d) weighted[d] = w * f[d];
  // Offset o = t - x: x runs over max(0, -o) .. min(Sr, Ss - o) - 1.
  for (Index o = 1 - reach; o < reach; ++o) {
    const double cost = weighted[o < 0 ? -o : o];
    const Index lo = o < 0 ? -o : 0;
    const Index hi = Sr < Ss - o ? Sr : Ss - o;
    const double* source = h + o;
    for (Index x = lo; x < hi; ++x) {
      const double candidate = source[x] + cost;
      raw[x] = candidate < raw[x] ? candidate : raw[x];
    }
  }
}

}  // namespace orvel::energy
