/*
 * Runs max-product message passing in which every edge carries a weight, then turns the final
 * messages into normalised node beliefs. Each sweep visits the nodes in order and rewrites their
 * outgoing messages in place, so later nodes in the same sweep already read the new values. Sweeps
 * end at maxIter or once the messages settle, and the belief pass reads whatever messages are left
 * then. With all weights equal to 1 the formulas reduce to ordinary max-product.
 */
#include "tests/reference/treeReweightedMaxProductReference.h"

#include <cmath>

#include "core/arrays.h"
#include "tests/reference/loopyMaxProductReference.h"

namespace orvel::reference {

void treeReweightedMaxProduct(const double* nodePot, const double* edgePot,
                              const std::int32_t* edgeEnds, const std::int32_t* nStates,
                              const std::int32_t* V, const std::int32_t* E,
                              const double* edgeWeights, std::int32_t nNodes,
                              std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                              double* nodeBel, double* belief, double* oldMessages,
                              double* messages, double* nodeProd) noexcept {
  constexpr double convergenceTolerance = 0.0001;
  const Index M = maxState;
  initialMessages(edgeEnds, nStates, maxState, nEdges, messages);

  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    for (std::int32_t n = 0; n < nNodes; ++n) {
      const Index Sn = nStates[n];
      // V and E hold 1-based numbers: V[n] = 3 and V[n + 1] = 5 give k = 2 and 3, so node n has
      // two incident edges.
      for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
        const std::int32_t e = E[k] - 1;
        for (Index s = 0; s < Sn; ++s) nodeProd[s] = nodePot[at(n, s, nNodes)];
        for (Index k2 = V[n] - 1; k2 <= V[n + 1] - 2; ++k2) {
          const std::int32_t e2 = E[k2] - 1;
          const Index c = incoming(edgeEnds, nEdges, n, e2);
          if (e2 != e) {
            for (Index s = 0; s < Sn; ++s)
              nodeProd[s] = nodeProd[s] * std::pow(messages[at(s, c, M)], edgeWeights[e2]);
          } else {
            // The target edge's own message is divided out rather than skipped: at weight 0.5 a
            // message entry of 0.25 divides the product by 0.5, and at weight 1 it has no effect.
            for (Index s = 0; s < Sn; ++s)
              nodeProd[s] = nodeProd[s] / std::pow(messages[at(s, c, M)], 1 - edgeWeights[e]);
          }
        }
        const std::int32_t a = edgeEnds[e] - 1;
        const std::int32_t b = edgeEnds[e + Index{nEdges}] - 1;
        // A weight of 0.5 squares the edge potential, so weights must be nonzero.
        const double exponent = 1 / edgeWeights[e];
        const Index S1 = nStates[a], S2 = nStates[b];
        double* msg;
        Index Sr;
        // Messages to an edge's first end sit nEdges columns after those to its second end; the
        // potential's axes follow the edge's direction, hence the swapped indices.
        if (n == b) {
          Sr = S1;
          msg = messages + M * (Index{nEdges} + e);
          for (Index s = 0; s < Sr; ++s) {
            msg[s] = nodeProd[0] * std::pow(edgePot[at(s, 0, e, M, M)], exponent);
            for (Index t = 1; t < Sn; ++t) {
              const double candidate = nodeProd[t] * std::pow(edgePot[at(s, t, e, M, M)], exponent);
              if (msg[s] < candidate) msg[s] = candidate;
            }
          }
        } else {
          Sr = S2;
          msg = messages + M * e;
          for (Index s = 0; s < Sr; ++s) {
            msg[s] = nodeProd[0] * std::pow(edgePot[at(0, s, e, M, M)], exponent);
            for (Index t = 1; t < S1; ++t) {
              const double candidate = nodeProd[t] * std::pow(edgePot[at(t, s, e, M, M)], exponent);
              if (msg[s] < candidate) msg[s] = candidate;
            }
          }
        }
        // Rescaling to sum 1 keeps repeated products from drifting out of range; only the
        // receiver's Sr states are touched.
        double sum = 0;
        for (Index s = 0; s < Sr; ++s) sum += msg[s];
        for (Index s = 0; s < Sr; ++s) msg[s] = msg[s] / sum;
      }
    }
    if (messageChange(maxState, nEdges, messages, oldMessages) < convergenceTolerance) break;
  }

  for (std::int32_t n = 0; n < nNodes; ++n) {
    const Index Sn = nStates[n];
    double* bel = belief + M * n;
    for (Index s = 0; s < Sn; ++s) bel[s] = nodePot[at(n, s, nNodes)];
    // Unlike an outgoing message, a belief takes in every incident edge, with nothing divided out.
    for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
      const std::int32_t e = E[k] - 1;
      const Index c = incoming(edgeEnds, nEdges, n, e);
      for (Index s = 0; s < Sn; ++s) bel[s] = bel[s] * std::pow(messages[at(s, c, M)], edgeWeights[e]);
    }
    double sum = 0;
    for (Index s = 0; s < Sn; ++s) {
      // Entries for states a node lacks are not written and keep the caller's values.
      nodeBel[at(n, s, nNodes)] = bel[s];
      sum += nodeBel[at(n, s, nNodes)];
    }
    for (Index s = 0; s < Sn; ++s) nodeBel[at(n, s, nNodes)] = nodeBel[at(n, s, nNodes)] / sum;
  }
}

}  // namespace orvel::reference
