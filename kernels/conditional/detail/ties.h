#pragma once
// Maps tied across nodes or across edges: the same parameter numbers for
// every node's states (or every edge's state pairs). The kernels that find
// them read the parameters from a small feature-major table of the first
// node or edge that has every state, instead of entry by entry:
//   node table  [maxState*f + s]                  from nodeMap(ref, s, f)
//   edge table  [maxState*maxState*f + s1 + maxState*s2]  from edgeMap(s1, s2, ref, f)
// with a 1/0 flag of the same layout that says whether the entry names a
// parameter (0 times a non-finite feature is not 0, so a kernel skips an
// entry whose flag is 0 there).
#include <cstdint>
#include <cstring>

#include "core/arrays.h"
#include "kernels/conditional/conditionalModel.h"

namespace orvel::conditional {

// The first node with maxState states, nNodes if none.
inline Index firstFullNode(const ConditionalModel& m) noexcept {
  Index n = 0;
  while (n < m.nNodes && m.nStates[n] != m.maxState) ++n;
  return n;
}

// The first edge both of whose ends have maxState states, nEdges if none.
inline Index firstFullEdge(const ConditionalModel& m) noexcept {
  const Index nEdges = m.nEdges;
  Index e = 0;
  const std::int32_t* ends = m.edgeEnds;
  while (e < nEdges &&
         (m.nStates[ends[e] - 1] != m.maxState || m.nStates[ends[e + nEdges] - 1] != m.maxState))
    ++e;
  return e;
}

// Whether edge e's entries equal edge ref's for every feature, both edges of
// maxState states at each end; slice = maxState*maxState, featureStride =
// slice*nEdges (a kernel that asks for every edge has them at hand).
inline bool sameFullEdgeMaps(const std::int32_t* edgeMap, Index slice, Index featureStride,
                             Index nEdgeFeatures, Index e, Index ref) noexcept {
  for (Index f = 0; f < nEdgeFeatures; ++f) {
    const std::int32_t* map = edgeMap + featureStride * f;
    if (slice <= 8) {  // a few entries: no call
      for (Index k = 0; k < slice; ++k)
        if (map[slice * e + k] != map[slice * ref + k]) return false;
    } else if (std::memcmp(map + slice * e, map + slice * ref, sizeof(std::int32_t) * slice) != 0) {
      return false;
    }
  }
  return true;
}
inline bool sameFullEdgeMaps(const ConditionalModel& m, Index e, Index ref) noexcept {
  const Index slice = Index{m.maxState} * m.maxState;
  return sameFullEdgeMaps(m.edgeMap, slice, slice * m.nEdges, m.nEdgeFeatures, e, ref);
}

// Whether every node's entries of its existing states equal node ref's
// (ref has maxState states).
inline bool nodeMapsTied(const ConditionalModel& m, Index ref) noexcept {
  const Index nNodes = m.nNodes, maxState = m.maxState;
  bool full = true;
  for (Index n = 0; n < nNodes; ++n) full &= m.nStates[n] == maxState;
  for (Index f = 0; f < m.nNodeFeatures; ++f) {
    for (Index s = 0; s < maxState; ++s) {
      const std::int32_t* column = m.nodeMap + nNodes * (s + maxState * f);
      const std::int32_t want = column[ref];
      bool same = true;
      if (full) {
        for (Index n = 0; n < nNodes; ++n) same &= column[n] == want;
      } else {
        for (Index n = 0; n < nNodes; ++n) same &= (column[n] == want) | (s >= m.nStates[n]);
      }
      if (!same) return false;
    }
  }
  return true;
}

// Whether every edge's entries of its ends' existing states equal edge ref's
// (both of ref's ends have maxState states).
inline bool edgeMapsTied(const ConditionalModel& m, Index ref) noexcept {
  const Index nEdges = m.nEdges, maxState = m.maxState, slice = maxState * maxState;
  for (Index e = 0; e < nEdges; ++e) {
    const Index na = m.nStates[m.edgeEnds[e] - 1], nb = m.nStates[m.edgeEnds[e + nEdges] - 1];
    if (na == maxState && nb == maxState) {
      if (!sameFullEdgeMaps(m, e, ref)) return false;
      continue;
    }
    for (Index f = 0; f < m.nEdgeFeatures; ++f) {
      const std::int32_t* map = m.edgeMap + slice * nEdges * f;
      for (Index s2 = 0; s2 < nb; ++s2)
        for (Index s1 = 0; s1 < na; ++s1)
          if (map[slice * e + s1 + maxState * s2] != map[slice * ref + s1 + maxState * s2])
            return false;
    }
  }
  return true;
}

// One table entry from map entry p: the parameter's value and flag 1, or 0
// and 0 where p names none. A number above nParams names none here; returns
// false for it.
template <class Flag>
inline bool tableEntry(std::int32_t p, const double* params, Index nParams, double* weight,
                       Flag* on) noexcept {
  const bool used = p > 0 && p <= nParams;
  *weight = used ? params[p - 1] : 0;
  *on = used ? 1 : 0;
  return p <= nParams;
}

// The node table of node ref; false when an entry names a parameter above
// nParams.
template <class Flag>
inline bool fillNodeTable(const ConditionalModel& m, Index ref, const double* params, Index nParams,
                          double* weight, Flag* on) noexcept {
  const Index nNodes = m.nNodes, maxState = m.maxState;
  bool inRange = true;
  for (Index f = 0; f < m.nNodeFeatures; ++f)
    for (Index s = 0; s < maxState; ++s) {
      const Index k = maxState * f + s;
      inRange &= tableEntry(m.nodeMap[ref + nNodes * (s + maxState * f)], params, nParams,
                            weight + k, on + k);
    }
  return inRange;
}

// The edge table of edge ref, and where weightT is given also its transpose
// [maxState*maxState*f + s2 + maxState*s1] (a node that is an edge's second
// end walks its states along a row); false when an entry names a parameter
// above nParams.
template <class Flag>
inline bool fillEdgeTable(const ConditionalModel& m, Index ref, const double* params, Index nParams,
                          double* weight, Flag* on, double* weightT = nullptr,
                          Flag* onT = nullptr) noexcept {
  const Index maxState = m.maxState, slice = maxState * maxState;
  bool inRange = true;
  for (Index f = 0; f < m.nEdgeFeatures; ++f) {
    const std::int32_t* map = m.edgeMap + slice * (ref + Index{m.nEdges} * f);
    for (Index k = 0; k < slice; ++k)
      inRange &= tableEntry(map[k], params, nParams, weight + slice * f + k, on + slice * f + k);
    if (weightT == nullptr) continue;
    for (Index s2 = 0; s2 < maxState; ++s2)
      for (Index s1 = 0; s1 < maxState; ++s1) {
        const Index kT = slice * f + s2 + maxState * s1;
        tableEntry(map[s1 + maxState * s2], params, nParams, weightT + kT, onT + kT);
      }
  }
  return inRange;
}

}  // namespace orvel::conditional
