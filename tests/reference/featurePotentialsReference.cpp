/*
 * Builds one instance's potentials by adding parameter times feature over the mapped features,
 * then taking the exponential, nodes first and edges second. The sums start from what nodePot and
 * edgePot already hold, so they must come in as zeros for the result to be the exponential of the
 * feature sum alone. Entries beyond a node's state count are left untouched.
 */
#include "tests/reference/featurePotentialsReference.h"

#include <cmath>

#include "core/arrays.h"

namespace orvel::reference {

void featurePotentials(const double* params, const double* nodeFeatures,
                       const double* edgeFeatures, const std::int32_t* nodeMap,
                       const std::int32_t* edgeMap, const std::int32_t* nStates,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       std::int32_t maxState, std::int32_t nInstances, std::int32_t nNodeFeatures,
                       std::int32_t nEdgeFeatures, std::int32_t i, double* nodePot,
                       double* edgePot) noexcept {
  for (Index n = 0; n < nNodes; ++n) {
    for (Index s = 0; s < nStates[n]; ++s) {
      double& entry = nodePot[at(n, s, nNodes)];
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const std::int32_t p = nodeMap[at(n, s, f, nNodes, maxState)];
        if (p > 0) entry += params[p - 1] * nodeFeatures[at(i, f, n, nInstances, nNodeFeatures)];
      }
      // Applied once, after the last feature: from zero, a parameter of 0.5 and a feature of 2
      // give exp(1), and an entry with no mapped feature becomes 1.
      entry = std::exp(entry);
    }
  }
  for (Index e = 0; e < nEdges; ++e) {
    const Index a = edgeEnds[e] - 1;
    const Index b = edgeEnds[e + nEdges] - 1;
    for (Index s1 = 0; s1 < nStates[a]; ++s1) {
      for (Index s2 = 0; s2 < nStates[b]; ++s2) {
        double& entry = edgePot[at(s1, s2, e, maxState, maxState)];
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const std::int32_t p =
              edgeMap[s1 + maxState * (s2 + maxState * (e + Index{nEdges} * f))];
          if (p > 0)
            entry += params[p - 1] * edgeFeatures[at(i, f, e, nInstances, nEdgeFeatures)];
        }
        entry = std::exp(entry);
      }
    }
  }
}

}  // namespace orvel::reference
