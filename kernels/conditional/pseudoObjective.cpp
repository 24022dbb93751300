#include "kernels/conditional/pseudoObjective.h"

#include <cmath>
#include <cstring>

#include "core/threads.h"
#include "core/vectorMath.h"
#include "kernels/conditional/nodeStage.h"

namespace orvel {

// Nodes go in blocks: the log weights of a block are formed first (node
// scores through NodeStage, then one edge score per edge and state), then
// exponentiated in one expArray call, then each node of the block adds its
// loss and gradient terms. Each edge score a node needs is formed from its
// map entries; the gradient walks the same entries again while they are in
// cache. One instance works in one slot: its loss, a fault flag, its own
// gradient and the block's weights.
namespace {

constexpr Index plainBlock = 64;  // nodes per block when NodeStage does not stage

struct Model {
  const double* params;
  Index nParams;
  const double *nodeFeatures, *edgeFeatures;
  const std::int32_t *nodeMap, *edgeMap, *nStates, *edgeEnds, *V, *E, *Y;
  Index N, M, S, I, nNodeFeatures, nEdgeFeatures;
};

Index slotSize(Index nParams, Index S) { return 2 + nParams + 2 * plainBlock * S; }

// One instance, summed from zero into its slot.
void instanceObjective(const Model& m, Index t, double* slot) noexcept {
  const Index N = m.N, M = m.M, S = m.S, I = m.I;
  const Index edgeMapStride = S * S * M;
  const std::int32_t* y = m.Y + t;
  double* g = slot + 2;
  double* w = g + m.nParams;          // block x S shifted log weights
  double* weight = w + plainBlock * S;  // their exps
  std::memset(g, 0, static_cast<std::size_t>(m.nParams) * sizeof(double));
  bool fault = false;
  double loss = 0;

  // Offset, within an edge's slice, of the state column or row that node n
  // walks, and the step between its states (as the specified kernel does: a
  // node that is the edge's first end walks column y(b)).
  struct Walk {
    Index start, step;
  };
  auto walk = [&](Index n, Index e) -> Walk {
    const Index a = m.edgeEnds[e] - 1;
    if (n == a) return {S * S * e + S * (y[I * (m.edgeEnds[e + M] - 1)] - 1), 1};
    return {S * S * e + (y[I * a] - 1), S};
  };
  // Node terms: entry (s, f) of node n at map[mapStride * (s + S*f)], its
  // feature at x[xStride * f].
  auto nodeScore = [&](const std::int32_t* map, Index mapStride, const double* x, Index xStride,
                       Index s) {
    double sum = 0;
    for (Index f = 0; f < m.nNodeFeatures; ++f) {
      const std::int32_t p = map[mapStride * (s + S * f)];
      if (p <= 0) continue;
      if (p > m.nParams) {
        fault = true;
        continue;
      }
      sum += m.params[p - 1] * x[xStride * f];
    }
    return sum;
  };
  // Edge terms of one edge at a node: feature by feature, the states' entries
  // lie at.step apart in the edge's slice.
  auto addEdgeScores = [&](Index e, Walk at, Index count, double* wn) {
    const double* xe = m.edgeFeatures + t + I * m.nEdgeFeatures * e;
    for (Index f = 0; f < m.nEdgeFeatures; ++f) {
      const double value = xe[I * f];
      const std::int32_t* map = m.edgeMap + at.start + edgeMapStride * f;
      for (Index s = 0; s < count; ++s) {
        const std::int32_t p = map[at.step * s];
        if (p <= 0) continue;
        if (p > m.nParams) {
          fault = true;
          continue;
        }
        wn[s] += m.params[p - 1] * value;
      }
    }
  };
  auto addEdgeGradient = [&](Index e, Walk at, Index count, const double* delta) {
    const double* xe = m.edgeFeatures + t + I * m.nEdgeFeatures * e;
    for (Index f = 0; f < m.nEdgeFeatures; ++f) {
      const double value = xe[I * f];
      const std::int32_t* map = m.edgeMap + at.start + edgeMapStride * f;
      for (Index s = 0; s < count; ++s) {
        const std::int32_t p = map[at.step * s];
        if (p > 0 && p <= m.nParams) g[p - 1] += value * delta[s];
      }
    }
  };

  NodeStage stage(m.nodeMap, m.nodeFeatures, N, S, I, m.nNodeFeatures, t);
  const Index block = stage.block > 0 ? stage.block : plainBlock;
  for (Index n0 = 0; n0 < N; n0 += block) {
    const Index n1 = n0 + block < N ? n0 + block : N;
    if (stage.block > 0) stage.load(n0);

    for (Index n = n0; n < n1; ++n) {
      const Index count = m.nStates[n];
      const std::int32_t* mapN = stage.map(n);
      const double* x = stage.features(n);
      double* wn = w + S * (n - n0);
      for (Index s = 0; s < count; ++s)
        wn[s] = nodeScore(mapN, stage.mapStride, x, stage.featureStride, s);
      for (Index k = m.V[n] - 1; k < m.V[n + 1] - 1; ++k) {
        const Index e = m.E[k] - 1;
        addEdgeScores(e, walk(n, e), count, wn);
      }
      double top = wn[0];
      for (Index s = 1; s < count; ++s) top = wn[s] > top ? wn[s] : top;
      for (Index s = 0; s < count; ++s) wn[s] -= top;
      for (Index s = count; s < S; ++s) wn[s] = 0;  // keeps the block's exps finite
    }
    expArray(w, weight, S * (n1 - n0));

    for (Index n = n0; n < n1; ++n) {
      const Index count = m.nStates[n];
      const Index yn = y[I * n] - 1;
      const double* wn = w + S * (n - n0);
      double* pn = weight + S * (n - n0);
      double Z = 0;
      for (Index s = 0; s < count; ++s) Z += pn[s];
      loss += std::log(Z) - wn[yn];
      for (Index s = 0; s < count; ++s) pn[s] = pn[s] / Z - (s == yn ? 1.0 : 0.0);

      const std::int32_t* mapN = stage.map(n);
      const double* x = stage.features(n);
      for (Index s = 0; s < count; ++s) {
        const double delta = pn[s];
        for (Index f = 0; f < m.nNodeFeatures; ++f) {
          const std::int32_t p = mapN[stage.mapStride * (s + S * f)];
          if (p > 0 && p <= m.nParams) g[p - 1] += x[stage.featureStride * f] * delta;
        }
      }
      for (Index k = m.V[n] - 1; k < m.V[n + 1] - 1; ++k) {
        const Index e = m.E[k] - 1;
        addEdgeGradient(e, walk(n, e), count, pn);
      }
    }
  }
  slot[0] = loss;
  slot[1] = fault ? 1.0 : 0.0;
}

}  // namespace

Index pseudoObjectiveScratch(Index nParams, std::int32_t maxState, Index nSlots) noexcept {
  return nSlots * slotSize(nParams, maxState);
}

Index pseudoObjectiveSlots(Index nList, Index nParams, int nThreads) noexcept {
  constexpr Index budget = Index{4} << 20;  // doubles of gradient held at once
  Index slots = budget / (nParams > 0 ? nParams : 1);
  if (slots < nThreads) slots = nThreads;
  if (slots > nList) slots = nList;
  return slots > 0 ? slots : 1;
}

bool pseudoObjective(const double* params, Index nParams, const double* nodeFeatures,
                     const double* edgeFeatures, const std::int32_t* nodeMap,
                     const std::int32_t* edgeMap, const std::int32_t* nStates,
                     const std::int32_t* edgeEnds, const std::int32_t* V, const std::int32_t* E,
                     const std::int32_t* Y, const std::int32_t* instances, Index nList,
                     std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                     std::int32_t nInstances, std::int32_t nNodeFeatures,
                     std::int32_t nEdgeFeatures, int nThreads, Index nSlots, double* loss,
                     double* grad, double* scratch) noexcept {
  const Model m{params, nParams, nodeFeatures, edgeFeatures, nodeMap, edgeMap,
                nStates, edgeEnds, V, E, Y, nNodes, nEdges, maxState, nInstances,
                nNodeFeatures, nEdgeFeatures};
  const Index size = slotSize(nParams, maxState);
  bool fault = false;
  *loss = 0;
  for (Index p = 0; p < nParams; ++p) grad[p] = 0;
  for (Index first = 0; first < nList; first += nSlots) {
    const Index count = nList - first < nSlots ? nList - first : nSlots;
    parallelFor(nThreads, count, [&](Index k) {
      instanceObjective(m, instances[first + k] - 1, scratch + size * k);
    });
    // In list order, whichever thread finished first.
    for (Index k = 0; k < count; ++k) {
      const double* slot = scratch + size * k;
      *loss += slot[0];
      fault = fault || slot[1] != 0;
      for (Index p = 0; p < nParams; ++p) grad[p] += slot[2 + p];
    }
  }
  return !fault;
}

}  // namespace orvel
