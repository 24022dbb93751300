#pragma once
// One edge's min-sum message, by the general rule, over a band of distances,
// or by a distance transform.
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
//                 far = (min over t of h(t)) + (w * top) ):
// the sources outside the band all have the candidate h(t) + (w * top), whose
// least is the second term, and a source inside the band has a candidate no
// larger than its own h(t) + (w * top). A minimum is one double whatever the
// order it is taken in, so this is raw(x) to the bit (zeros aside, whose sign
// the normalisation removes), at Sr * (2 * reach - 1) candidates.
//
// Distance transforms. A banded table whose profile is, exactly on doubles,
// f(d) = min(g(d), top) with g(d) = slope * d (distance) or slope * (d * d)
// (squared), slope > 0 and g(reach) >= top, takes O(S) work once its band
// is wide (transformReach): each entry is
//   out(x) = min( h(p) + (w * f(|x - p|)), far )
// for one source p chosen per x by the exact-arithmetic transform of g, over
// the sources with h(p) < far (no other candidate is below far):
//   distance  the best source at or left of x is x or the best left of x - 1
//             (a forward scan), likewise on the right (a backward scan); each
//             scan compares the two candidates h(p) + (w * f(|x - p|)) as
//             formed, and out takes the lesser side (the left on a tie);
//   squared   the lower envelope of the parabolas h(p) + c * (x - p)^2,
//             c = w * slope, over those sources in ascending order (none:
//             every entry far), the parabola q replacing the envelope's last p from
//             s = ((h(q) + c*q^2) - (h(p) + c*p^2)) / ((2*c) * (q - p)) on
//             (q^2, p^2 and q - p exact integers); x takes the envelope's
//             parabola whose interval holds it (c = 0: the least h).
// Every out(x) is a general candidate or far, so out(x) >= raw(x); the
// choice of p may miss the best source only where rounding turns a near tie,
// which bounds the excess:
//   0 <= out(x) - raw(x) <= 4 * Ss * eps * (max |finite h| + w * top),
// eps = 2^-52 (a few ulps of the inputs' scale in practice).
#include <cmath>
#include <cstdint>

#include "core/arrays.h"
#include "kernels/energy/minSum.h"

namespace orvel::energy {

// What the passes know of one edge table, made once per call.
struct TableShape {
  // distance: banded, and f(d) = min(slope * d, top) exactly for every d;
  // squared: banded, and f(d) = min(slope * (d * d), top) exactly
  enum Profile { other, distance, squared };
  Index reach;   // the band width of a banded table; maxState otherwise
  double top;    // the largest entry
  double least;  // the smallest entry
  double slope;  // f(1) of a distance or squared profile
  Profile profile;
  bool banded;
};

// The message helpers are always inlined into the turn of a pass, so that the
// turn compiled for wider vectors (minSumPasses.h) runs them with those too.

// Bands wider than this many candidates an entry take the distance transform:
// about where the two cost the same over 16 to 256 states (bench_energy;
// bench/README.md).
constexpr Index transformBand = 15;

// Shape of one maxState x maxState table.
inline TableShape tableShape(const double* T, Index S) noexcept {
  TableShape shape{S, 0, 0, 0, TableShape::other, true};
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
  // Distance profiles: f(0) = 0 and f(d) = g(d) below the band's end, g
  // reaching top at it (or the band spans the table).
  const double slope = S > 1 ? T[1] : 0;
  if (reach < 2 || !(slope > 0) || T[0] != 0) return shape;
  bool distance = true, squared = true;
  for (Index d = 2; d < reach; ++d) {
    distance = distance && T[d] == slope * static_cast<double>(d);
    squared = squared && T[d] == slope * static_cast<double>(d * d);
  }
  const double end = static_cast<double>(reach);
  distance = distance && (reach == S || slope * end >= top);
  squared = squared && (reach == S || slope * (end * end) >= top);
  shape.slope = slope;
  shape.profile = distance ? TableShape::distance : squared ? TableShape::squared : TableShape::other;
  return shape;
}

// Whether a banded table of this shape, in a table of S states, is cheaper by
// its distance transform than by its band: the band costs 2 * reach - 1
// candidates an entry (vectorised), a transform about a dozen dependent steps.
inline bool transformReach(const TableShape& shape, Index S) noexcept {
  return shape.profile != TableShape::other && 2 * shape.reach - 1 > transformBand && S > 2;
}

// raw(x) by the general rule. table: the edge's maxState x maxState block;
// senderFirst: the sender is the edge's first end (its state indexes rows).
[[gnu::always_inline]] inline void generalMessage(const double* h, const double* table, Index S, Index Ss, Index Sr,
                           double w, bool senderFirst, double* raw) noexcept {
  if (senderFirst) {
    // Four interleaved lanes over t: the least candidate is one value in any
    // order (no candidate is NaN; a zero's sign shows in no result).
    for (Index x = 0; x < Sr; ++x) {
      const double* column = table + S * x;
      const double first = h[0] + w * column[0];
      double lane[4] = {first, first, first, first};
      Index t = 1;
      for (; t + 4 <= Ss; t += 4)
        for (Index j = 0; j < 4; ++j) {
          const double candidate = h[t + j] + w * column[t + j];
          lane[j] = candidate < lane[j] ? candidate : lane[j];
        }
      for (; t < Ss; ++t) {
        const double candidate = h[t] + w * column[t];
        lane[0] = candidate < lane[0] ? candidate : lane[0];
      }
      const double a = lane[1] < lane[0] ? lane[1] : lane[0];
      const double b = lane[3] < lane[2] ? lane[3] : lane[2];
      raw[x] = b < a ? b : a;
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

// The least of v[0 .. n), n >= 1, in four interleaved lanes so that the
// comparisons are no single chain. The entries are never NaN, so the least is
// one value in any order but for the sign of a zero, which no result shows:
// every sum it enters starts from +0 or a nonzero value, and every
// comparison takes -0 == +0.
[[gnu::always_inline]] inline double leastOf(const double* v, Index n) noexcept {
  double lane[4] = {v[0], v[0], v[0], v[0]};
  Index x = 1;
  for (; x + 4 <= n; x += 4)
    for (Index j = 0; j < 4; ++j) lane[j] = v[x + j] < lane[j] ? v[x + j] : lane[j];
  for (; x < n; ++x) lane[0] = v[x] < lane[0] ? v[x] : lane[0];
  const double a = lane[1] < lane[0] ? lane[1] : lane[0];
  const double b = lane[3] < lane[2] ? lane[3] : lane[2];
  return b < a ? b : a;
}

// The first x with the least v[x].
[[gnu::always_inline]] inline Index firstLeast(const double* v, Index n) noexcept {
  const double least = leastOf(v, n);
  Index x = 0;
  while (!(v[x] == least)) ++x;
  return x;
}

// raw(x) for a banded table with distance profile f (f(d) = T(d, 0)).
// weighted: reach doubles of scratch.
[[gnu::always_inline]] inline void bandedMessage(const double* h, const double* f, const TableShape& shape, Index Ss,
                          Index Sr, double w, double* raw, double* weighted) noexcept {
  const double far = leastOf(h, Ss) + w * shape.top;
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

// out(x) for a distance profile. work: Sr doubles.
[[gnu::always_inline]] inline void distanceMessage(const double* h, const double* f, const TableShape& shape, Index Ss,
                            Index Sr, double w, double* raw, double* work) noexcept {
  const double far = leastOf(h, Ss) + w * shape.top;
  const double here = w * f[0];
  double* left = work;
  // Forward: the best source at or left of x.
  Index p = -1;
  double best = INFINITY;
  for (Index x = 0; x < Sr; ++x) {
    if (p >= 0) best = h[p] + w * f[x - p];
    if (x < Ss && h[x] < far) {
      const double own = h[x] + here;
      if (own < best) best = own, p = x;
    }
    left[x] = best;
  }
  // Backward, over every source: the best at or right of x.
  p = -1;
  best = INFINITY;
  for (Index x = (Ss > Sr ? Ss : Sr) - 1; x >= 0; --x) {
    if (p >= 0) best = h[p] + w * f[p - x];
    if (x < Ss && h[x] < far) {
      const double own = h[x] + here;
      if (own < best) best = own, p = x;
    }
    if (x < Sr) {
      const double v = best < left[x] ? best : left[x];
      raw[x] = v < far ? v : far;
    }
  }
}

// out(x) for a squared profile. work: 2 * Ss + 1 doubles.
[[gnu::always_inline]] inline void squaredMessage(const double* h, const double* f, const TableShape& shape, Index Ss,
                           Index Sr, double w, double* raw, double* work) noexcept {
  const double least = leastOf(h, Ss);
  const double far = least + w * shape.top;
  const double c = w * shape.slope;
  if (!(c > 0)) {
    // Every parabola is flat: the least h, then far (w * f = 0 here too).
    for (Index x = 0; x < Sr; ++x) raw[x] = least < far ? least : far;
    return;
  }
  double* from = work;        // the envelope's sources, ascending (exact doubles)
  double* start = work + Ss;  // start[k]: where source k takes over; start[k+1] its end
  Index k = -1;
  const double twice = 2 * c;
  for (Index q = 0; q < Ss; ++q) {
    if (!(h[q] < far)) continue;
    const double dq = static_cast<double>(q);
    double s = -INFINITY;
    while (k >= 0) {
      const Index p = static_cast<Index>(from[k]);
      const double dp = static_cast<double>(p);
      s = ((h[q] + c * (dq * dq)) - (h[p] + c * (dp * dp))) / (twice * (dq - dp));
      if (s > start[k]) break;
      --k;
      s = -INFINITY;
    }
    ++k;
    from[k] = dq;
    start[k] = s;
  }
  if (k < 0) {
    for (Index x = 0; x < Sr; ++x) raw[x] = far;
    return;
  }
  start[k + 1] = INFINITY;
  Index j = 0;
  for (Index x = 0; x < Sr; ++x) {
    const double dx = static_cast<double>(x);
    while (start[j + 1] < dx) ++j;
    const Index p = static_cast<Index>(from[j]);
    const double v = h[p] + w * f[x > p ? x - p : p - x];
    raw[x] = v < far ? v : far;
  }
}

}  // namespace orvel::energy
