/*
 * Adds one instance's negative log pseudo-likelihood to *loss and its gradient to grad. Neighbours
 * enter through their observed states in Y, so no node waits for another's result. Within a node
 * the order matters: condDist first holds raw products, which the loss reads, and then the
 * normalised conditional, which both gradient passes read.
 */
#include "tests/reference/accumulatePseudoLossReference.h"

#include <cmath>

#include "core/arrays.h"

namespace orvel::reference {

void accumulatePseudoLoss(double* loss, double* grad, const double* nodePot,
                          const double* edgePot, const std::int32_t* edgeEnds,
                          const std::int32_t* V, const std::int32_t* E,
                          const std::int32_t* nStates, const std::int32_t* nodeMap,
                          const std::int32_t* edgeMap, const double* nodeFeatures,
                          const double* edgeFeatures, const std::int32_t* Y, std::int32_t nNodes,
                          std::int32_t nEdges, std::int32_t maxState, std::int32_t nInstances,
                          std::int32_t nNodeFeatures, std::int32_t nEdgeFeatures, std::int32_t i,
                          double* condDist) noexcept {
  auto y = [&](Index n) { return Y[at(i, n, nInstances)]; };
  for (Index n = 0; n < nNodes; ++n) {
    // V holds one-based group starts: V[n] = 4 and V[n + 1] = 6 give places 3 and 4 of E. Equal
    // starts make last less than first, so both edge loops are skipped.
    const Index first = V[n] - 1;
    const Index last = V[n + 1] - 2;
    for (Index s = 0; s < nStates[n]; ++s) condDist[s] = nodePot[at(n, s, nNodes)];
    for (Index k = first; k <= last; ++k) {
      const Index e = E[k] - 1;
      const Index a = edgeEnds[e] - 1;
      const Index b = edgeEnds[e + nEdges] - 1;
      for (Index s = 0; s < nStates[n]; ++s) {
        // The neighbour's state is fixed, which picks one column of the edge table when n is the
        // first end and one row when it is the second.
        if (n == a)
          condDist[s] *= edgePot[at(s, y(b) - 1, e, maxState, maxState)];
        else
          condDist[s] *= edgePot[at(y(a) - 1, s, e, maxState, maxState)];
      }
    }
    double Z = 0;
    for (Index s = 0; s < nStates[n]; ++s) Z += condDist[s];
    *loss -= std::log(condDist[y(n) - 1]);
    *loss += std::log(Z);
    // Must follow the loss update, which needs the raw products: with 1 and 3, and the second
    // observed, the loss grows by log 4 - log 3. Only then do they become 0.25 and 0.75.
    for (Index s = 0; s < nStates[n]; ++s) condDist[s] /= Z;
    for (Index s = 0; s < nStates[n]; ++s) {
      for (Index f = 0; f < nNodeFeatures; ++f) {
        const std::int32_t p = nodeMap[at(n, s, f, nNodes, maxState)];
        if (p > 0) {
          const double d = y(n) == s + 1 ? 1.0 : 0.0;
          grad[p - 1] += nodeFeatures[at(i, f, n, nInstances, nNodeFeatures)] * (condDist[s] - d);
        }
      }
    }
    for (Index k = first; k <= last; ++k) {
      const Index e = E[k] - 1;
      const Index a = edgeEnds[e] - 1;
      const Index b = edgeEnds[e + nEdges] - 1;
      for (Index s = 0; s < nStates[n]; ++s) {
        const Index s1 = n == a ? s : y(a) - 1;
        const Index s2 = n == a ? y(b) - 1 : s;
        for (Index f = 0; f < nEdgeFeatures; ++f) {
          const std::int32_t p =
              edgeMap[s1 + maxState * (s2 + maxState * (e + Index{nEdges} * f))];
          if (p > 0) {
            // Testing n's state is enough, since the other index already is the neighbour's
            // observed state.
            const double d = y(n) == s + 1 ? 1.0 : 0.0;
            grad[p - 1] +=
                edgeFeatures[at(i, f, e, nInstances, nEdgeFeatures)] * (condDist[s] - d);
          }
        }
      }
    }
  }
}

}  // namespace orvel::reference
