#include "kernels/conditional/pseudoObjective.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include "core/threads.h"
#include "core/vectorMath.h"
#include "kernels/conditional/detail/nodeStage.h"
#include "kernels/conditional/detail/ties.h"

namespace orvel {

// Nodes go in blocks: the log weights of a block are formed first (node
// scores through NodeStage, then, per edge at the node, the scores of its
// states with the other end observed), then exponentiated in one expArray
// call, then each node of the block adds its loss and gradient terms, reading
// the same entries again while they are in cache. Maps tied across nodes or
// across edges are found once per call and read from small tables, whose
// gradient each instance keeps apart and folds into its own at the end.
// One instance works in one slot: its loss, a fault flag, its gradient, the
// block's weights and the tables' gradient. Instances go in groups through
// each block, so that neighbouring instance numbers share the cache lines of
// their features.
namespace {

constexpr Index plainBlock = 64;  // nodes per block when NodeStage does not stage
constexpr Index groupSize = 8;    // instances in a group: a cache line of one feature

// What every instance reads: the model (its sizes widened to Index), the
// parameters and the labels, and the tied tables.
struct Model {
  Model(const ConditionalModel& m, const double* params, Index nParams,
        const std::int32_t* Y) noexcept
      : view(m), params(params), nParams(nParams), nodeFeatures(m.nodeFeatures),
        edgeFeatures(m.edgeFeatures), nodeMap(m.nodeMap), edgeMap(m.edgeMap), nStates(m.nStates),
        edgeEnds(m.edgeEnds), V(m.V), E(m.E), Y(Y), nNodes(m.nNodes), nEdges(m.nEdges),
        maxState(m.maxState), nInstances(m.nInstances), nNodeFeatures(m.nNodeFeatures),
        nEdgeFeatures(m.nEdgeFeatures) {}

  const ConditionalModel& view;
  const double* params;
  Index nParams;
  const double *nodeFeatures, *edgeFeatures;
  const std::int32_t *nodeMap, *edgeMap, *nStates, *edgeEnds, *V, *E, *Y;
  Index nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures;
  // Tied maps: every node's entries (existing states) equal those of node
  // nodeRef, every edge's those of edge edgeRef. Their parameter values then
  // sit in the small tables of kernels/conditional/detail/ties.h, with
  // edgeWeightT the transposed edge table, so that a node walks its states
  // contiguously whichever end of the edge it is.
  bool nodeTied = false, edgeTied = false;
  Index nodeRef = 0, edgeRef = 0;
  const double *nodeWeight = nullptr, *nodeOn = nullptr;
  const double *edgeWeight = nullptr, *edgeOn = nullptr, *edgeWeightT = nullptr,
               *edgeOnT = nullptr;
};

// The tied tables (shared), and their gradient in each slot (node, edge and
// transposed edge table).
Index sharedTables(Index maxState, Index nNodeFeatures, Index nEdgeFeatures) {
  return 2 * maxState * nNodeFeatures + 4 * maxState * maxState * nEdgeFeatures;
}
Index tableSize(Index maxState, Index nNodeFeatures, Index nEdgeFeatures) {
  return maxState * nNodeFeatures + 2 * maxState * maxState * nEdgeFeatures;
}
Index slotSize(Index nParams, Index maxState, Index nNodeFeatures, Index nEdgeFeatures) {
  return 2 + nParams + 2 * plainBlock * maxState +
         tableSize(maxState, nNodeFeatures, nEdgeFeatures);
}

// One instance, summed from zero into its slot, a block of nodes at a time.
struct Instance {
  const Model& m;
  const Index i;
  const std::int32_t* y;
  double* slot;
  double* g;
  double* w;       // block x maxState shifted log weights
  double* weight;  // their exps
  double* nodeTable;   // gradient of the tied node table, as nodeWeight
  double* edgeTable;   // of the tied edge table, as edgeWeight
  double* edgeTableT;  // of the same, as edgeWeightT
  bool fault = false;
  double loss = 0;
  conditional::NodeStage stage;

  Instance(const Model& model, Index instance, double* slotStart) noexcept
      : m(model), i(instance), y(model.Y + instance), slot(slotStart), g(slotStart + 2),
        w(g + model.nParams), weight(w + plainBlock * model.maxState),
        nodeTable(weight + plainBlock * model.maxState),
        edgeTable(nodeTable + model.maxState * model.nNodeFeatures),
        edgeTableT(edgeTable + model.maxState * model.maxState * model.nEdgeFeatures),
        stage(model.view, instance) {
    std::memset(g, 0, static_cast<std::size_t>(m.nParams) * sizeof(double));
    std::memset(nodeTable, 0,
                static_cast<std::size_t>(tableSize(m.maxState, m.nNodeFeatures, m.nEdgeFeatures)) *
                    sizeof(double));
  }

  Index blockSize() const noexcept { return stage.block > 0 ? stage.block : plainBlock; }

  // The tied tables' gradient into the parameters they stand for.
  void finish() noexcept {
    const Index maxState = m.maxState, slice = maxState * maxState;
    const Index nNodeFeatures = m.nNodeFeatures, nEdgeFeatures = m.nEdgeFeatures;
    if (m.nodeTied) {
      for (Index f = 0; f < nNodeFeatures; ++f)
        for (Index s = 0; s < maxState; ++s) {
          const std::int32_t p = m.nodeMap[m.nodeRef + m.nNodes * (s + maxState * f)];
          if (p > 0 && p <= m.nParams) g[p - 1] += nodeTable[maxState * f + s];
        }
    }
    if (m.edgeTied) {
      for (Index f = 0; f < nEdgeFeatures; ++f)
        for (Index s2 = 0; s2 < maxState; ++s2)
          for (Index s1 = 0; s1 < maxState; ++s1) {
            const std::int32_t p =
                m.edgeMap[s1 + maxState * s2 + slice * (m.edgeRef + m.nEdges * f)];
            if (p <= 0 || p > m.nParams) continue;
            g[p - 1] += edgeTable[slice * f + s1 + maxState * s2];
            g[p - 1] += edgeTableT[slice * f + s2 + maxState * s1];
          }
    }
    slot[0] = loss;
    slot[1] = fault ? 1.0 : 0.0;
  }

  // Offset, within an edge's slice, of the state column or row that node n
  // walks, and the step between its states (as the specified kernel does: a
  // node that is the edge's first end walks column y(b)).
  // With tied maps the same states lie contiguously at `tied` in the tied
  // table (first end: edgeWeight) or in its transpose (edgeWeightT).
  struct Walk {
    Index start, step, tied;
    bool first;
  };
  Walk walk(Index n, Index e) const noexcept {
    const Index maxState = m.maxState, nInstances = m.nInstances;
    const Index a = m.edgeEnds[e] - 1;
    if (n == a) {
      const Index yb = y[nInstances * (m.edgeEnds[e + m.nEdges] - 1)] - 1;
      return {maxState * maxState * e + maxState * yb, 1, maxState * yb, true};
    }
    const Index ya = y[nInstances * a] - 1;
    return {maxState * maxState * e + ya, maxState, maxState * ya, false};
  }

  // The log weights of node n into wn: node terms, then the terms of each
  // edge at n in the order of E. K > 0: the node has exactly K states, and
  // the running sums stay in registers. nodeTied / edgeTied: the terms come
  // from the tied tables instead of the maps.
  template <Index K, bool nodeTied, bool edgeTied>
  void nodeWeights(Index n, double* wn) noexcept {
    constexpr bool fixed = K > 0;
    const Index maxState = m.maxState, count = fixed ? K : m.nStates[n];
    const Index nNodeFeatures = m.nNodeFeatures, nEdgeFeatures = m.nEdgeFeatures;
    const double* params = m.params;
    const Index nParams = m.nParams;
    double local[fixed ? K : 1];
    double* acc = fixed ? local : wn;
    const double* x = stage.features(n);
    const Index featureStride = stage.featureStride;
    bool bad = false;
    if (nodeTied) {
      // Feature by feature over the node's states; a non-finite feature
      // value skips the entries that map none (0 times it is not 0).
      for (Index s = 0; s < count; ++s) acc[s] = 0;
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const double value = x[featureStride * f];
        const double* row = m.nodeWeight + maxState * f;
        if (std::isfinite(value)) {
          for (Index s = 0; s < count; ++s) acc[s] += row[s] * value;
        } else {
          const double* on = m.nodeOn + maxState * f;
          for (Index s = 0; s < count; ++s)
            if (on[s] != 0) acc[s] += row[s] * value;
        }
      }
    } else {
      const std::int32_t* mapN = stage.map(n);
      const Index mapStride = stage.mapStride;
      for (Index s = 0; s < count; ++s) {
        double sum = 0;
        for (Index f = 0; f < nNodeFeatures; ++f) {
          const std::int32_t p = mapN[mapStride * (s + maxState * f)];
          if (p <= 0) continue;
          if (p > nParams) {
            bad = true;
            continue;
          }
          sum += params[p - 1] * x[featureStride * f];
        }
        acc[s] = sum;
      }
    }
    const Index edgeMapStride = maxState * maxState * m.nEdges;
    for (Index k = m.V[n] - 1; k < m.V[n + 1] - 1; ++k) {
      const Index e = m.E[k] - 1;
      const Walk at = walk(n, e);
      const double* xe = m.edgeFeatures + i + m.nInstances * nEdgeFeatures * e;
      if (edgeTied) {
        const double* table = (at.first ? m.edgeWeight : m.edgeWeightT) + at.tied;
        const double* on = (at.first ? m.edgeOn : m.edgeOnT) + at.tied;
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const double value = xe[m.nInstances * f];
          const double* row = table + maxState * maxState * f;
          if (std::isfinite(value)) {
            for (Index s = 0; s < count; ++s) acc[s] += row[s] * value;
          } else {
            for (Index s = 0; s < count; ++s)
              if (on[maxState * maxState * f + s] != 0) acc[s] += row[s] * value;
          }
        }
        continue;
      }
      for (Index f = 0; f < nEdgeFeatures; ++f) {
        const double value = xe[m.nInstances * f];
        const std::int32_t* map = m.edgeMap + at.start + edgeMapStride * f;
        for (Index s = 0; s < count; ++s) {
          const std::int32_t p = map[at.step * s];
          if (p <= 0) continue;
          if (p > nParams) {
            bad = true;
            continue;
          }
          acc[s] += params[p - 1] * value;
        }
      }
    }
    double top = acc[0];
    for (Index s = 1; s < count; ++s) top = acc[s] > top ? acc[s] : top;
    for (Index s = 0; s < count; ++s) wn[s] = acc[s] - top;
    for (Index s = count; s < maxState; ++s) wn[s] = 0;  // keeps the block's exps finite
    fault = fault || bad;
  }

  // The gradient terms of node n, delta(s) = probability - observed
  // indicator, for its node entries and then its edges in the order of E;
  // with tied maps into the tables' gradient.
  template <Index K, bool nodeTied, bool edgeTied>
  void nodeGradient(Index n, const double* deltaIn) noexcept {
    constexpr bool fixed = K > 0;
    const Index maxState = m.maxState, count = fixed ? K : m.nStates[n];
    const Index nNodeFeatures = m.nNodeFeatures, nEdgeFeatures = m.nEdgeFeatures;
    const Index nParams = m.nParams;
    double local[fixed ? K : 1];
    const double* delta = deltaIn;
    if (fixed) {
      for (Index s = 0; s < count; ++s) local[s] = deltaIn[s];
      delta = local;
    }
    double* grad = g;
    const double* x = stage.features(n);
    const Index featureStride = stage.featureStride;
    if (nodeTied) {
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const double value = x[featureStride * f];
        double* row = nodeTable + maxState * f;
        for (Index s = 0; s < count; ++s) row[s] += value * delta[s];
      }
    } else {
      const std::int32_t* mapN = stage.map(n);
      const Index mapStride = stage.mapStride;
      for (Index s = 0; s < count; ++s) {
        for (Index f = 0; f < nNodeFeatures; ++f) {
          const std::int32_t p = mapN[mapStride * (s + maxState * f)];
          if (p > 0 && p <= nParams) grad[p - 1] += x[featureStride * f] * delta[s];
        }
      }
    }
    const Index edgeMapStride = maxState * maxState * m.nEdges;
    for (Index k = m.V[n] - 1; k < m.V[n + 1] - 1; ++k) {
      const Index e = m.E[k] - 1;
      const Walk at = walk(n, e);
      const double* xe = m.edgeFeatures + i + m.nInstances * nEdgeFeatures * e;
      if (edgeTied) {
        double* table = (at.first ? edgeTable : edgeTableT) + at.tied;
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const double value = xe[m.nInstances * f];
          double* row = table + maxState * maxState * f;
          for (Index s = 0; s < count; ++s) row[s] += value * delta[s];
        }
        continue;
      }
      for (Index f = 0; f < nEdgeFeatures; ++f) {
        const double value = xe[m.nInstances * f];
        const std::int32_t* map = m.edgeMap + at.start + edgeMapStride * f;
        for (Index s = 0; s < count; ++s) {
          const std::int32_t p = map[at.step * s];
          if (p > 0 && p <= nParams) grad[p - 1] += value * delta[s];
        }
      }
    }
  }

  // Nodes n0..n1-1 (one block); K as above, for the nodes with K states.
  template <Index K, bool nodeTied, bool edgeTied>
  void block(Index n0, Index n1) noexcept {
    const Index maxState = m.maxState, nInstances = m.nInstances;
    if (stage.block > 0) stage.load(n0);
    for (Index n = n0; n < n1; ++n) {
      double* wn = w + maxState * (n - n0);
      if (K > 0 && m.nStates[n] == K)
        nodeWeights<K, nodeTied, edgeTied>(n, wn);
      else
        nodeWeights<0, nodeTied, edgeTied>(n, wn);
    }
    expArray(w, weight, maxState * (n1 - n0));
    for (Index n = n0; n < n1; ++n) {
      const Index count = m.nStates[n];
      const Index yn = y[nInstances * n] - 1;
      const double* wn = w + maxState * (n - n0);
      double* pn = weight + maxState * (n - n0);
      double Z = 0;
      for (Index s = 0; s < count; ++s) Z += pn[s];
      loss += std::log(Z) - wn[yn];
      for (Index s = 0; s < count; ++s) pn[s] = pn[s] / Z - (s == yn ? 1.0 : 0.0);
      if (K > 0 && count == K)
        nodeGradient<K, nodeTied, edgeTied>(n, pn);
      else
        nodeGradient<0, nodeTied, edgeTied>(n, pn);
    }
  }

  template <bool nodeTied, bool edgeTied>
  void blockOfWidth(Index n0, Index n1) noexcept {
    // Compiled state counts for the usual widths; any other runs generic.
    switch (m.maxState) {
      case 2: block<2, nodeTied, edgeTied>(n0, n1); break;
      case 3: block<3, nodeTied, edgeTied>(n0, n1); break;
      case 4: block<4, nodeTied, edgeTied>(n0, n1); break;
      case 5: block<5, nodeTied, edgeTied>(n0, n1); break;
      case 6: block<6, nodeTied, edgeTied>(n0, n1); break;
      default: block<0, nodeTied, edgeTied>(n0, n1);
    }
  }
  void anyBlock(Index n0, Index n1) noexcept {
    if (m.nodeTied)
      m.edgeTied ? blockOfWidth<true, true>(n0, n1) : blockOfWidth<true, false>(n0, n1);
    else
      m.edgeTied ? blockOfWidth<false, true>(n0, n1) : blockOfWidth<false, false>(n0, n1);
  }
};

// A stop raised by the caller's thread (the only one that polls the cancel)
// ends every thread's group at its next block; the slots are then of no use.
struct Stop {
  const Cancel& cancel;
  std::thread::id caller;
  std::atomic<bool> raised{false};
  bool now() noexcept {
    if (raised.load(std::memory_order_relaxed)) return true;
    if (std::this_thread::get_id() != caller || !cancel()) return false;
    raised.store(true, std::memory_order_relaxed);
    return true;
  }
};

// Up to groupSize instances, block by block in turn: they read the same
// map entries and, for neighbouring instance numbers, the same cache lines
// of the features, so each line is loaded once for the group.
void groupObjective(const Model& m, const std::int32_t* list, Index count, double* slots,
                    Index slotStride, Stop& stop) noexcept {
  std::optional<Instance> group[groupSize];
  for (Index j = 0; j < count; ++j) group[j].emplace(m, list[j] - 1, slots + slotStride * j);
  const Index block = group[0]->blockSize();
  for (Index n0 = 0; n0 < m.nNodes; n0 += block) {
    if (stop.now()) return;
    const Index n1 = n0 + block < m.nNodes ? n0 + block : m.nNodes;
    for (Index j = 0; j < count; ++j) group[j]->anyBlock(n0, n1);
  }
  for (Index j = 0; j < count; ++j) group[j]->finish();
}

// Whether every node's map entries (existing states) equal those of a node
// with every state, and likewise for the edges; if so, fills the tables
// (sharedTables doubles) and checks the few entries they hold. Returns false
// when one of those names a parameter above nParams.
bool findTies(Model& m, double* tables) noexcept {
  const Index maxState = m.maxState, slice = maxState * maxState;
  const Index nNodeFeatures = m.nNodeFeatures, nEdgeFeatures = m.nEdgeFeatures;
  bool inRange = true;
  const Index node = conditional::firstFullNode(m.view);
  if (node < m.nNodes && conditional::nodeMapsTied(m.view, node)) {
    double *weight = tables, *on = tables + maxState * nNodeFeatures;
    m.nodeTied = true;
    m.nodeRef = node;
    m.nodeWeight = weight;
    m.nodeOn = on;
    inRange &= conditional::fillNodeTable(m.view, node, m.params, m.nParams, weight, on);
  }
  const Index edge = conditional::firstFullEdge(m.view);
  if (edge < m.nEdges && conditional::edgeMapsTied(m.view, edge)) {
    double* weight = tables + 2 * maxState * nNodeFeatures;
    double *on = weight + slice * nEdgeFeatures, *weightT = on + slice * nEdgeFeatures,
           *onT = weightT + slice * nEdgeFeatures;
    m.edgeTied = true;
    m.edgeRef = edge;
    m.edgeWeight = weight;
    m.edgeOn = on;
    m.edgeWeightT = weightT;
    m.edgeOnT = onT;
    inRange &=
        conditional::fillEdgeTable(m.view, edge, m.params, m.nParams, weight, on, weightT, onT);
  }
  return inRange;
}

}  // namespace

// A size past what any allocation could give saturates, so that the
// allocation is refused rather than a wrapped size handed out.
Index pseudoObjectiveScratch(Index nParams, std::int32_t maxState, std::int32_t nNodeFeatures,
                             std::int32_t nEdgeFeatures, Index nSlots) noexcept {
  constexpr Index most = std::numeric_limits<Index>::max();
  const Index states = maxState, nodeFeatures = nNodeFeatures, edgeFeatures = nEdgeFeatures;
  Index total = 0;
  // sharedTables, then nSlots times slotSize, term by term
  const Index terms[][4] = {{2, states, nodeFeatures, 1},
                            {4, states, states, edgeFeatures},
                            {nSlots, 2 + nParams, 1, 1},
                            {nSlots, 2 * plainBlock, states, 1},
                            {nSlots, states, nodeFeatures, 1},
                            {nSlots, 2 * states, states, edgeFeatures}};
  for (const auto& term : terms) {
    Index product = 1;
    for (const Index x : term)
      if (__builtin_mul_overflow(product, x, &product)) return most;
    if (__builtin_add_overflow(total, product, &total)) return most;
  }
  return total;
}

Index pseudoObjectiveSlots(Index nList, Index nParams, ThreadUse threads) noexcept {
  constexpr Index budget = Index{4} << 20;  // doubles of gradient held at once
  Index slots = budget / (nParams > 0 ? nParams : 1);
  if (slots < threads.count) slots = threads.count;
  if (slots > nList) slots = nList;
  return slots > 0 ? slots : 1;
}

bool pseudoObjective(const ConditionalModel& view, const double* params, Index nParams,
                     const std::int32_t* Y, const std::int32_t* instances, Index nList,
                     Index nSlots, double* loss, double* grad, double* scratch,
                     const Cancel& cancel, ThreadUse threads, bool* cancelled) noexcept {
  const int nThreads = threads.count;
  Stop stop{cancel, std::this_thread::get_id()};
  Model m(view, params, nParams, Y);
  bool fault = !findTies(m, scratch);
  scratch += sharedTables(m.maxState, m.nNodeFeatures, m.nEdgeFeatures);
  const Index size = slotSize(nParams, m.maxState, m.nNodeFeatures, m.nEdgeFeatures);
  *loss = 0;
  for (Index p = 0; p < nParams; ++p) grad[p] = 0;
  for (Index first = 0; first < nList; first += nSlots) {
    const Index count = nList - first < nSlots ? nList - first : nSlots;
    // Groups of up to groupSize, but enough of them for every thread (the
    // grouping never changes a bit).
    Index group = (count + nThreads - 1) / (nThreads > 0 ? nThreads : 1);
    group = group < 1 ? 1 : group > groupSize ? groupSize : group;
    const Index nGroups = (count + group - 1) / group;
    parallelFor(nThreads, nGroups, [&](Index k) {
      const Index j = group * k;
      if (stop.now()) return;
      groupObjective(m, instances + first + j, count - j < group ? count - j : group,
                     scratch + size * j, size, stop);
    });
    if (stop.raised.load(std::memory_order_relaxed)) {
      if (cancelled != nullptr) *cancelled = true;
      return true;
    }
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

bool pseudoObjective(const double* params, Index nParams, const double* nodeFeatures,
                     const double* edgeFeatures, const std::int32_t* nodeMap,
                     const std::int32_t* edgeMap, const std::int32_t* nStates,
                     const std::int32_t* edgeEnds, const std::int32_t* V, const std::int32_t* E,
                     const std::int32_t* Y, const std::int32_t* instances, Index nList,
                     std::int32_t nNodes, std::int32_t nEdges, std::int32_t maxState,
                     std::int32_t nInstances, std::int32_t nNodeFeatures,
                     std::int32_t nEdgeFeatures, ThreadUse threads, Index nSlots, double* loss,
                     double* grad, double* scratch, const Cancel& cancel,
                     bool* cancelled) noexcept {
  return pseudoObjective({nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, V, E,
                          nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures},
                         params, nParams, Y, instances, nList, nSlots, loss, grad, scratch, cancel,
                         threads, cancelled);
}

}  // namespace orvel
