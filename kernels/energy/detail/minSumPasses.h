#pragma once
// The iteration driver of both energy-domain decoders (kernels/energy/minSum.h
// documents the arithmetic). The tree-reweighted decoder scales each node's
// sum by gamma(s) = 1 / max(nLower(s), nHigher(s), 1), nLower and nHigher its
// edges to lower- and higher-numbered nodes, and takes its bound in the
// backward pass; the loopy decoder is the same passes with gamma = 1.
//
// The bound. The monotone chains in node order cover node s max(nLower,
// nHigher) times, each chain with gamma(s) times its reparametrised node
// energy. At the end of a backward pass every node's hat is still the one it
// sent with, so along each chain the min-marginal from one node to the next is
// the constant c of the message between them; a chain's least energy is the
// sum of its messages' c plus gamma times the least hat of its lowest node,
// and node s is the lowest node of max(nLower, nHigher, 1) - nLower chains.
// The bound is the sum of these over the pass, in pass order: at each node its
// own term, then the c of each message it sends, in incidence order.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels/energy/detail/edgeMessage.h"
#include "kernels/energy/minSum.h"

namespace orvel::energy {

struct PassTotals {
  double bound = 0;   // tree-reweighted backward pass only
  double change = 0;  // largest |new - old| of a message entry (loopy)
  double size = 0;    // largest message entry (loopy)
};

// One pass; labels != nullptr labels the nodes at their turns.
template <bool reweighted, bool forward>
PassTotals minSumPass(const CompactModel& m, const TableShape* shapes, double* messages,
                      double* work, std::int32_t* labels) noexcept {
  const Index N = m.nNodes, S = m.maxState, M = m.nEdges;
  double* hat = work;
  double* h = work + S;
  double* raw = work + 2 * S;
  double* score = work + 3 * S;
  double* weighted = work + 4 * S;
  double* transform = work + 5 * S;
  PassTotals totals;
  for (Index i = 0; i < N; ++i) {
    const Index s = forward ? i : N - 1 - i;
    const Index Ss = m.nStates[s];
    const double* theta = m.nodeEnergy + s;
    const Index begin = m.V[s] - 1, end = m.V[s + 1] - 1;
    for (Index x = 0; x < Ss; ++x) hat[x] = theta[N * x];
    Index nSend = 0;
    for (Index k = begin; k < end; ++k) {
      const Index e = m.E[k] - 1;
      const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
      const Index other = a == s ? b : a;
      const double* in = messages + S * (b == s ? e : M + e);
      for (Index x = 0; x < Ss; ++x) hat[x] += in[x];
      nSend += forward ? other > s : other < s;
    }
    if (labels != nullptr) {
      for (Index x = 0; x < Ss; ++x) score[x] = theta[N * x];
      for (Index k = begin; k < end; ++k) {
        const Index e = m.E[k] - 1;
        const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
        const Index other = a == s ? b : a;
        if (forward ? other < s : other > s) {
          const double w = m.edgeWeight[e];
          const double* table = m.edgeTables + S * S * (m.edgeTable[e] - 1);
          const Index yo = labels[other] - 1;
          // The neighbour's state fixes one axis of the table.
          const Index base = a == s ? S * yo : yo, step = a == s ? 1 : S;
          for (Index x = 0; x < Ss; ++x) score[x] += w * table[base + step * x];
        } else {
          const double* in = messages + S * (b == s ? e : M + e);
          for (Index x = 0; x < Ss; ++x) score[x] += in[x];
        }
      }
      Index best = 0;
      for (Index x = 1; x < Ss; ++x) best = score[x] < score[best] ? x : best;
      labels[s] = static_cast<std::int32_t>(best + 1);
    }
    const Index degree = end - begin;
    const Index nOther = degree - nSend;
    const Index nChains = nSend > nOther ? nSend : (nOther > 0 ? nOther : 1);
    const double gamma = reweighted ? 1.0 / static_cast<double>(nChains) : 1.0;
    if (reweighted && !forward) {
      double least = hat[0];
      for (Index x = 1; x < Ss; ++x) least = hat[x] < least ? hat[x] : least;
      totals.bound += (gamma * least) * static_cast<double>(nChains - nSend);
    }
    if (nSend == 0) continue;
    for (Index k = begin; k < end; ++k) {
      const Index e = m.E[k] - 1;
      const Index a = m.edgeEnds[e] - 1, b = m.edgeEnds[e + M] - 1;
      const Index other = a == s ? b : a;
      if (forward ? other < s : other > s) continue;
      const double* in = messages + S * (b == s ? e : M + e);
      double* out = messages + S * (b == s ? M + e : e);
      for (Index x = 0; x < Ss; ++x) h[x] = gamma * hat[x] - in[x];
      const Index Sr = m.nStates[other];
      const double w = m.edgeWeight[e];
      const Index t = m.edgeTable[e] - 1;
      const double* table = m.edgeTables + S * S * t;
      const TableShape& shape = shapes[t];
      if (transformReach(shape, S) && shape.profile == TableShape::distance)
        distanceMessage(h, table, shape, Ss, Sr, w, raw, transform);
      else if (transformReach(shape, S))
        squaredMessage(h, table, shape, Ss, Sr, w, raw, transform);
      else if (shape.banded && 2 * shape.reach - 1 < S)
        bandedMessage(h, table, shape, Ss, Sr, w, raw, weighted);
      else
        generalMessage(h, table, S, Ss, Sr, w, a == s, raw);
      double c = raw[0];
      for (Index y = 1; y < Sr; ++y) c = raw[y] < c ? raw[y] : c;
      if (reweighted) {
        for (Index y = 0; y < Sr; ++y) out[y] = (raw[y] - c) + 0.0;
        if (!forward) totals.bound += c;
      } else {
        for (Index y = 0; y < Sr; ++y) {
          const double v = (raw[y] - c) + 0.0;
          const double moved = std::fabs(v - out[y]);
          totals.change = moved > totals.change ? moved : totals.change;
          totals.size = v > totals.size ? v : totals.size;
          out[y] = v;
        }
      }
    }
  }
  return totals;
}

// The whole run. y: nNodes int32 (the labelling returned, 1-based); trace:
// 2 * maxIter doubles or nullptr, row i stored as (trace[2i], trace[2i + 1]) =
// (the lower energy of iteration i's two labellings, its bound
// (tree-reweighted) or its largest message change (loopy)).
template <bool reweighted>
MinSumResult minSumDecode(const CompactModel& m, std::int32_t maxIter, double tolerance,
                          const Cancel& cancel, std::int32_t* y, double* trace,
                          const MinSumScratch& z) noexcept {
  const Index N = m.nNodes, S = m.maxState, M = m.nEdges;
  for (Index k = 0; k < m.nTables; ++k) z.shapes[k] = tableShape(m.edgeTables + S * S * k, S);
  MinSumResult result{0, 0, -INFINITY, false};
  // Start: each node's first least energy; the bound of zero messages.
  double floor = 0;
  for (Index n = 0; n < N; ++n) {
    Index best = 0;
    for (Index x = 1; x < m.nStates[n]; ++x)
      best = m.nodeEnergy[n + N * x] < m.nodeEnergy[n + N * best] ? x : best;
    y[n] = static_cast<std::int32_t>(best + 1);
    floor += m.nodeEnergy[n + N * best];
  }
  for (Index e = 0; e < M; ++e) floor += m.edgeWeight[e] * z.shapes[m.edgeTable[e] - 1].least;
  if (reweighted) result.bound = floor;
  result.energy = compactEnergy(m, y);
  double previous = -INFINITY;
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    if (cancel()) {
      result.interrupted = true;
      return result;
    }
    const PassTotals ahead = minSumPass<reweighted, true>(m, z.shapes, z.messages, z.work, z.labels);
    double energy = compactEnergy(m, z.labels);
    if (energy < result.energy) {
      result.energy = energy;
      std::memcpy(y, z.labels, sizeof(std::int32_t) * static_cast<std::size_t>(N));
    }
    const PassTotals back = minSumPass<reweighted, false>(m, z.shapes, z.messages, z.work, z.labels);
    const double backEnergy = compactEnergy(m, z.labels);
    if (backEnergy < result.energy) {
      result.energy = backEnergy;
      std::memcpy(y, z.labels, sizeof(std::int32_t) * static_cast<std::size_t>(N));
    }
    energy = backEnergy < energy ? backEnergy : energy;
    result.nIter = iter + 1;
    if (reweighted) {
      // The zero-message bound stands only until the first iteration's: it is
      // never higher but by the rounding of other sums, and the bound
      // returned is the trace's largest, exactly.
      result.bound = iter == 0 || back.bound > result.bound ? back.bound : result.bound;
      if (trace != nullptr) trace[2 * iter] = energy, trace[2 * iter + 1] = back.bound;
      const bool stalled = iter > 0 && back.bound - previous <= tolerance * std::fabs(back.bound);
      const bool closed = result.energy - result.bound <= tolerance * std::fabs(result.energy);
      previous = back.bound;
      if (tolerance > 0 && (stalled || closed)) break;
    } else {
      const double change = ahead.change > back.change ? ahead.change : back.change;
      const double size = ahead.size > back.size ? ahead.size : back.size;
      if (trace != nullptr) trace[2 * iter] = energy, trace[2 * iter + 1] = change;
      if (tolerance > 0 && change <= tolerance * size) break;
    }
  }
  return result;
}

}  // namespace orvel::energy
