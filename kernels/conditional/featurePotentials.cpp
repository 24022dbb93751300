#include "kernels/conditional/featurePotentials.h"

#include <cmath>
#include <limits>

#include "core/arrays.h"
#include "core/vectorMath.h"
#include "kernels/conditional/detail/ties.h"

namespace orvel {

// Each entry's score only needs its own features added in ascending f, so
// the entries are visited in whatever order reads memory best. Nodes go in
// blocks: for each feature, one contiguous run of the map and of the block's
// scores (kept in L1 across features) per state, one feature value per node.
// Edges go in blocks too, one edge at a time: for each feature, the slice of
// the map is laid out as the edge's slice of edgePot. A block's scores are
// exponentiated in one expArray call as soon as they are complete, while
// still in cache: every entry of the block, then the entries of states that
// do not exist are set back to 0 (exp gives each its exact bits, and an
// entry of a missing state ends as 0 whether or not it was exponentiated).
namespace {

constexpr Index nodeBlock = 128, edgeBlock = 64;
constexpr Index tableCapacity = 2048;  // edge entries x features of a tied edge table

template <bool check>
[[gnu::always_inline]] inline bool nodePotentials(const ConditionalModel& m, const double* params,
                                                  Index nParams, Index i,
                                                  double* nodePot) noexcept {
  const Index nNodes = m.nNodes, maxState = m.maxState, nInstances = m.nInstances;
  const Index nNodeFeatures = m.nNodeFeatures;
  const std::int32_t *nStates = m.nStates, *nodeMap = m.nodeMap;
  const double* nodeFeatures = m.nodeFeatures;
  bool inRange = true;

  const Index nodeStride = nInstances * nNodeFeatures;  // between nodes, for one feature
  for (Index begin = 0; begin < nNodes; begin += nodeBlock) {
    const Index end = begin + nodeBlock < nNodes ? begin + nodeBlock : nNodes;
    bool full = true;
    for (Index n = begin; n < end; ++n) full &= nStates[n] == maxState;
    for (Index f = 0; f < nNodeFeatures; ++f) {
      // The block's values of feature f, read once for all states.
      double value[nodeBlock];
      const double* x = nodeFeatures + i + nInstances * f;
      for (Index n = begin; n < end; ++n) value[n - begin] = x[n * nodeStride];
      for (Index s = 0; s < maxState; ++s) {
        const std::int32_t* map = nodeMap + nNodes * (s + maxState * f);
        double* score = nodePot + nNodes * s;
        if (full) {
          // A column of the block that names one parameter throughout (maps
          // tied across nodes) needs no entry read one by one: the same
          // multiplies and adds with that parameter, or none at all.
          const std::int32_t p = map[begin];
          bool same = true;
          for (Index n = begin; n < end; ++n) same &= map[n] == p;
          if (same) {
            if (p <= 0) continue;
            if (check && p > nParams) {
              inRange = false;
              continue;
            }
            const double weight = params[p - 1];
            for (Index n = begin; n < end; ++n) score[n] += weight * value[n - begin];
            continue;
          }
        }
        for (Index n = begin; n < end; ++n) {
          if (!full && s >= nStates[n]) continue;
          const std::int32_t p = map[n];
          if (p <= 0) continue;
          if (check && p > nParams) {
            inRange = false;
            continue;
          }
          score[n] += params[p - 1] * value[n - begin];
        }
      }
    }
    for (Index s = 0; s < maxState; ++s) {
      double* score = nodePot + nNodes * s;
      expArray(score + begin, score + begin, end - begin);
      if (!full)
        for (Index n = begin; n < end; ++n)
          if (s >= nStates[n]) score[n] = 0;
    }
  }
  return inRange;
}

template <bool check>
[[gnu::always_inline]] inline bool edgePotentials(const ConditionalModel& m, const double* params,
                                                  Index nParams, Index i,
                                                  double* edgePot) noexcept {
  const Index nEdges = m.nEdges, maxState = m.maxState, nInstances = m.nInstances;
  const Index nEdgeFeatures = m.nEdgeFeatures;
  const Index slice = maxState * maxState;
  const Index edgeMapStride = slice * nEdges;  // between features of one edge entry
  const std::int32_t *nStates = m.nStates, *edgeEnds = m.edgeEnds, *edgeMap = m.edgeMap;
  const double* edgeFeatures = m.edgeFeatures;
  bool inRange = true;

  // Tied edge maps: an edge whose slices (every state existing) equal those
  // of the first such edge takes its parameter values from a table of that
  // edge's, feature by feature over the slice, instead of gathering them
  // entry by entry. An entry that maps none weighs 0 there: adding 0 times
  // a finite value leaves a score as it is (a score is never -0, since it
  // starts from +0), and a non-finite value goes through the flags instead.
  const Index ref = conditional::firstFullEdge(m);
  const bool useTable = ref < nEdges && slice * nEdgeFeatures <= tableCapacity;
  double table[tableCapacity];
  bool on[tableCapacity];
  if (useTable) inRange &= conditional::fillEdgeTable(m, ref, params, nParams, table, on);

  for (Index begin = 0; begin < nEdges; begin += edgeBlock) {
    const Index end = begin + edgeBlock < nEdges ? begin + edgeBlock : nEdges;
    bool full = true;
    for (Index e = begin; e < end; ++e) {
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + nEdges] - 1];
      full &= na == maxState && nb == maxState;
      const double* x = edgeFeatures + i + nInstances * nEdgeFeatures * e;
      double* score = edgePot + slice * e;
      if (useTable && na == maxState && nb == maxState &&
          conditional::sameFullEdgeMaps(edgeMap, slice, edgeMapStride, nEdgeFeatures, e, ref)) {
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const double value = x[nInstances * f];
          const double* weight = table + slice * f;
          if (std::isfinite(value)) {
            for (Index k = 0; k < slice; ++k) score[k] += weight[k] * value;
          } else {
            for (Index k = 0; k < slice; ++k)
              if (on[slice * f + k]) score[k] += weight[k] * value;
          }
        }
        continue;
      }
      for (Index f = 0; f < nEdgeFeatures; ++f) {
        const double value = x[nInstances * f];
        const std::int32_t* map = edgeMap + slice * e + edgeMapStride * f;
        for (Index s2 = 0; s2 < nb; ++s2) {
          for (Index s1 = 0; s1 < na; ++s1) {
            const std::int32_t p = map[s1 + maxState * s2];
            if (p <= 0) continue;
            if (check && p > nParams) {
              inRange = false;
              continue;
            }
            score[s1 + maxState * s2] += params[p - 1] * value;
          }
        }
      }
    }
    expArray(edgePot + slice * begin, edgePot + slice * begin, slice * (end - begin));
    if (full) continue;
    for (Index e = begin; e < end; ++e) {
      const Index na = nStates[edgeEnds[e] - 1];
      const Index nb = nStates[edgeEnds[e + nEdges] - 1];
      double* score = edgePot + slice * e;
      for (Index s2 = 0; s2 < maxState; ++s2)
        for (Index s1 = 0; s1 < maxState; ++s1)
          if (s1 >= na || s2 >= nb) score[s1 + maxState * s2] = 0;
    }
  }
  return inRange;
}

template <bool check>
[[gnu::always_inline]] inline bool potentialsBody(const ConditionalModel& m, const double* params,
                                                  Index nParams, Index i, double* nodePot,
                                                  double* edgePot) noexcept {
  const bool nodesInRange = nodePotentials<check>(m, params, nParams, i, nodePot);
  const bool edgesInRange = edgePotentials<check>(m, params, nParams, i, edgePot);
  return nodesInRange && edgesInRange;
}

// The same loops compiled for the CPU's AVX2 units (wider multiplies and
// adds, each still one rounded IEEE operation, never fused: the same bits),
// taken where the CPU has them.
template <bool check>
[[gnu::target("avx2")]] bool potentialsWide(const ConditionalModel& m, const double* params,
                                            Index nParams, Index i, double* nodePot,
                                            double* edgePot) noexcept {
  return potentialsBody<check>(m, params, nParams, i, nodePot, edgePot);
}
template <bool check>
bool potentials(const ConditionalModel& m, const double* params, Index nParams, Index i,
                double* nodePot, double* edgePot) noexcept {
  if (vectorMath::cpuHasVectorUnits())
    return potentialsWide<check>(m, params, nParams, i, nodePot, edgePot);
  return potentialsBody<check>(m, params, nParams, i, nodePot, edgePot);
}

}  // namespace

void featurePotentials(const ConditionalModel& m, const double* params, std::int32_t i,
                       double* nodePot, double* edgePot) noexcept {
  potentials<false>(m, params, std::numeric_limits<Index>::max(), i, nodePot, edgePot);
}

bool featurePotentialsChecked(const ConditionalModel& m, const double* params, Index nParams,
                              std::int32_t i, double* nodePot, double* edgePot) noexcept {
  return potentials<true>(m, params, nParams, i, nodePot, edgePot);
}

void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t i, double* nodePot,
                       double* edgePot) noexcept {
  featurePotentials({nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, nullptr,
                     nullptr, nNodes, nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures},
                    params, i, nodePot, edgePot);
}

bool featurePotentialsChecked(const double* params, Index nParams, const double* nodeFeatures,
                              const double* edgeFeatures, const std::int32_t* nodeMap,
                              const std::int32_t* edgeMap, const std::int32_t* nStates,
                              const std::int32_t* edgeEnds, std::int32_t nNodes,
                              std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                              std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures,
                              std::int32_t i, double* nodePot, double* edgePot) noexcept {
  return featurePotentialsChecked(
      {nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, nullptr, nullptr, nNodes,
       nEdges, maxState, nInstances, nNodeFeatures, nEdgeFeatures},
      params, nParams, i, nodePot, edgePot);
}

}  // namespace orvel
