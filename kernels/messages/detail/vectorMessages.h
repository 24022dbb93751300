#pragma once
// Messages formed four receiving states at a time. Entry s of a new message is
// a running maximum (or sum) over the sender's states t = 0, 1, ... in that
// order; the four entries of a vector each keep that order, so every entry
// takes the same operations on the same values as in the scalar combine of
// sweepDriver.h and has its bits. Written with the compiler's generic vectors:
// inside a function compiled for AVX2 (sweepWide) they become 4-double
// registers, and no instruction beyond the baseline reaches code that runs
// without that check.
//
// Into the first end the receiver's state indexes the first axis of the
// edge's block, so a sender state's candidates for four receiving states lie
// side by side. Into the second end they lie S apart: the block is read four
// columns and four sender states at a time and turned in registers (a 4x4
// transpose: no slower than four scalar loads a vector, with fewer loads, in
// bench_messages at 16 states; figures in bench/README.md).
//
// A message of fewer than 4 entries has no full vector; the caller forms it
// with the scalar combine. For more, the last vector of a message overlaps the
// one before (the lanes both hold are formed twice, with the same bits), or,
// one entry past the last full vector, that entry is formed on its own.
#include <cstdint>

#include "core/arrays.h"

// Every function taking or returning a vector is inlined: no call crosses an
// ABI that would differ with the vector unit. (Left off for the rest of the
// including file: the compiler reports it where templates are instantiated.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orvel::messages {

typedef double Wide __attribute__((vector_size(32)));

// Fewest receiving states for which a message is formed in vectors.
constexpr Index wideFrom = 4;

[[gnu::always_inline]] inline Wide wideLoad(const double* p) noexcept {
  Wide v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void wideStore(double* p, Wide v) noexcept {
  __builtin_memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline Wide wideSplat(double x) noexcept { return Wide{x, x, x, x}; }

// The vector forms of the scalar picks: lane by lane the same selection
// (`entry < candidate ? candidate : entry`, so a NaN candidate never wins, a
// NaN entry stays, and of two equal zeros the entry's sign stays) and the
// same sum.
// Each also picks between two scalars, for an entry formed on its own.
struct PickLargerWide {
  [[gnu::always_inline]] Wide operator()(Wide entry, Wide candidate) const noexcept {
    return entry < candidate ? candidate : entry;
  }
  [[gnu::always_inline]] double operator()(double entry, double candidate) const noexcept {
    return entry < candidate ? candidate : entry;
  }
};
struct PickSumWide {
  [[gnu::always_inline]] Wide operator()(Wide entry, Wide candidate) const noexcept {
    return entry + candidate;
  }
  [[gnu::always_inline]] double operator()(double entry, double candidate) const noexcept {
    return entry + candidate;
  }
};

// Where the vectors of a message of sr entries start: 0, 4, ..., and sr - 4
// for the last when 4 does not divide sr.
[[gnu::always_inline]] inline Index wideBase(Index i, Index sr) noexcept {
  return 4 * i + 4 <= sr ? 4 * i : sr - 4;
}

// Stores B vectors at base[0 .. B-1]. A vector that overlaps the one before
// stores only its new lanes: a later load across two overlapping stores could
// not take its value from them and would wait (measured: slower than scalar).
template <Index B>
[[gnu::always_inline]] inline void wideStoreAll(double* __restrict out, const Index* base,
                                                const Wide* acc) noexcept {
  for (Index i = 0; i < B; ++i) {
    if (base[i] % 4 == 0) {
      wideStore(out + base[i], acc[i]);
    } else {
      for (Index j = 4 - base[i] % 4; j < 4; ++j) out[base[i] + j] = acc[i][j];
    }
  }
}

// B vectors of the message into the first end, starting at base[0 .. B-1].
template <Index B, class Pick>
[[gnu::always_inline]] inline void wideToFirst(const double* __restrict prod,
                                               const double* __restrict pot, Index S, Index sn,
                                               const Index* base, double* __restrict out,
                                               Pick pick) noexcept {
  Wide acc[B];
  const Wide p0 = wideSplat(prod[0]);
  for (Index i = 0; i < B; ++i) acc[i] = p0 * wideLoad(pot + base[i]);
  for (Index t = 1; t < sn; ++t) {
    const Wide p = wideSplat(prod[t]);
    const double* __restrict column = pot + S * t;
    for (Index i = 0; i < B; ++i) acc[i] = pick(acc[i], p * wideLoad(column + base[i]));
  }
  wideStoreAll<B>(out, base, acc);
}

typedef double Half __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Half halfLoad(const double* p) noexcept {
  Half v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Sender states t .. t+3 of the receiving states whose columns start at col:
// c[j] holds entry t + j of each of the four columns. Pairs of entries are
// loaded into the halves of a vector (columns 0 and 2, 1 and 3), so that
// only in-half shuffles remain: half the shuffles of a turn through whole
// rows, and none that crosses the halves.
[[gnu::always_inline]] inline void wideTurn(const double* const* col, Index t, Wide* c) noexcept {
  const Wide a = __builtin_shufflevector(halfLoad(col[0] + t), halfLoad(col[2] + t), 0, 1, 2, 3);
  const Wide b = __builtin_shufflevector(halfLoad(col[1] + t), halfLoad(col[3] + t), 0, 1, 2, 3);
  const Wide d = __builtin_shufflevector(halfLoad(col[0] + t + 2), halfLoad(col[2] + t + 2), 0,
                                         1, 2, 3);
  const Wide f = __builtin_shufflevector(halfLoad(col[1] + t + 2), halfLoad(col[3] + t + 2), 0,
                                         1, 2, 3);
  c[0] = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  c[1] = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  c[2] = __builtin_shufflevector(d, f, 0, 4, 2, 6);
  c[3] = __builtin_shufflevector(d, f, 1, 5, 3, 7);
}

// B vectors of the message into the second end, starting at base[0 .. B-1]:
// the candidates of four sender states at a time, turned, then one sender
// state at a time for the rest.
template <Index B, class Pick>
[[gnu::always_inline]] inline void wideToSecond(const double* __restrict prod,
                                                const double* __restrict pot, Index S, Index sn,
                                                const Index* base, double* __restrict out,
                                                Pick pick) noexcept {
  Wide acc[B];
  const double* col[B][4];
  for (Index i = 0; i < B; ++i)
    for (Index j = 0; j < 4; ++j) col[i][j] = pot + S * (base[i] + j);
  Index t = 0;
  if (sn >= 4) {
    const Wide p0 = wideSplat(prod[0]), p1 = wideSplat(prod[1]);
    const Wide p2 = wideSplat(prod[2]), p3 = wideSplat(prod[3]);
    for (Index i = 0; i < B; ++i) {
      Wide c[4];
      wideTurn(col[i], 0, c);
      acc[i] = pick(pick(pick(p0 * c[0], p1 * c[1]), p2 * c[2]), p3 * c[3]);
    }
    for (t = 4; t + 4 <= sn; t += 4) {
      const Wide q0 = wideSplat(prod[t]), q1 = wideSplat(prod[t + 1]);
      const Wide q2 = wideSplat(prod[t + 2]), q3 = wideSplat(prod[t + 3]);
      for (Index i = 0; i < B; ++i) {
        Wide c[4];
        wideTurn(col[i], t, c);
        acc[i] = pick(pick(pick(pick(acc[i], q0 * c[0]), q1 * c[1]), q2 * c[2]), q3 * c[3]);
      }
    }
  } else {
    const Wide p0 = wideSplat(prod[0]);
    for (Index i = 0; i < B; ++i)
      acc[i] = p0 * Wide{col[i][0][0], col[i][1][0], col[i][2][0], col[i][3][0]};
    t = 1;
  }
  for (; t < sn; ++t) {
    const Wide p = wideSplat(prod[t]);
    for (Index i = 0; i < B; ++i)
      acc[i] = pick(acc[i], p * Wide{col[i][0][t], col[i][1][t], col[i][2][t], col[i][3][t]});
  }
  wideStoreAll<B>(out, base, acc);
}

// B vectors of a message of sr entries, the first being vector number first.
template <Index B, class Pick>
[[gnu::always_inline]] inline void wideVectors(const double* __restrict prod,
                                               const double* __restrict pot, Index S, Index sn,
                                               Index sr, bool toFirst, Index first,
                                               double* __restrict out, Pick pick) noexcept {
  Index base[B];
  for (Index i = 0; i < B; ++i) base[i] = wideBase(first + i, sr);
  if (toFirst) wideToFirst<B>(prod, pot, S, sn, base, out, pick);
  else wideToSecond<B>(prod, pot, S, sn, base, out, pick);
}

// Entry s of the message alone, as combine forms it: the candidates of the
// sender states in order.
template <class Pick>
[[gnu::always_inline]] inline double entryOf(const double* __restrict prod,
                                             const double* __restrict pot, Index S, Index sn,
                                             Index s, bool toFirst, Pick pick) noexcept {
  const double* __restrict at = toFirst ? pot + s : pot + S * s;
  const Index step = toFirst ? S : 1;
  double entry = prod[0] * at[0];
  for (Index t = 1; t < sn; ++t) entry = pick(entry, prod[t] * at[step * t]);
  return entry;
}

// The new message before normalisation, as combine forms it with the weight
// left out (the identity), for sr >= wideFrom. K > 0: the compiled state
// count (then sn = sr = K); all its vectors are formed together. One entry
// past the last full vector (sr = 5, 9, ...) is formed on its own: a vector
// overlapping the one before would form three entries twice, and into the
// second end turn a whole block for one (measured at 5 states: fewer
// instructions a turn).
template <Index K, class Pick>
[[gnu::always_inline]] inline void combineWide(const double* __restrict prod,
                                               const double* __restrict pot, Index S, Index sn,
                                               Index sr, bool toFirst, double* __restrict out,
                                               Pick pick) noexcept {
  if constexpr (K > 0) {
    if constexpr (K % 4 == 1) {
      wideVectors<K / 4>(prod, pot, S, sn, sr, toFirst, 0, out, pick);
      out[K - 1] = entryOf(prod, pot, S, sn, K - 1, toFirst, pick);
    } else {
      wideVectors<(K + 3) / 4>(prod, pot, S, sn, sr, toFirst, 0, out, pick);
    }
  } else {
    // Four vectors at a time (16 entries), then one at a time.
    const bool single = sr % 4 == 1;
    const Index vectors = single ? sr / 4 : (sr + 3) / 4;
    Index i = 0;
    for (; i + 4 <= vectors; i += 4) wideVectors<4>(prod, pot, S, sn, sr, toFirst, i, out, pick);
    for (; i < vectors; ++i) wideVectors<1>(prod, pot, S, sn, sr, toFirst, i, out, pick);
    if (single) out[sr - 1] = entryOf(prod, pot, S, sn, sr - 1, toFirst, pick);
  }
}

// normalise (messagePassing.h) with the divisions four at a time: the sum in
// ascending order as there, then each entry divided by it, the entries after
// the last full vector one at a time.
[[gnu::always_inline]] inline void normaliseWide(double* values, Index count) noexcept {
  double sum = 0;
  for (Index s = 0; s < count; ++s) sum += values[s];
  const Wide total = wideSplat(sum);
  Index s = 0;
  for (; s + 4 <= count; s += 4) wideStore(values + s, wideLoad(values + s) / total);
  for (; s < count; ++s) values[s] /= sum;
}

typedef long long WideBits __attribute__((vector_size(32)));

// The sweep's change lanes (sweepDriver.h: entry s into lane s mod 16, its
// change |now[s] - before[s]|, before 0 when againstZero) four lanes at a
// time, the entries after the last full vector one at a time: each lane
// takes the same additions in the same order. The absolute value clears the
// sign bit, as fabs does.
template <bool againstZero>
[[gnu::always_inline]] inline void addChangeWide(double* __restrict lanes,
                                                 const double* __restrict now,
                                                 const double* __restrict before,
                                                 Index count) noexcept {
  const WideBits magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                              0x7fffffffffffffffLL};
  Index s = 0;
  for (; s + 4 <= count; s += 4) {
    const Wide d = againstZero ? wideLoad(now + s) : wideLoad(now + s) - wideLoad(before + s);
    double* lane = lanes + s % 16;
    wideStore(lane, wideLoad(lane) + (Wide)((WideBits)d & magnitude));
  }
  for (; s < count; ++s)
    lanes[s % 16] += __builtin_fabs(againstZero ? now[s] - 0.0 : now[s] - before[s]);
}

// Whether messages are formed in vectors in this process: the CPU runs AVX2
// (decided once, at the first call) and no test has asked for the scalar path.
bool wideMessages() noexcept;

// For tests and benchmarks: false makes every later sweep form its messages
// with the scalar code, true restores the load-time choice.
void allowWideMessages(bool allow) noexcept;

}  // namespace orvel::messages
