#include "kernels/messages/loopyMaxProduct.h"

#include "core/arrays.h"
#include "kernels/messages/messagePassing.h"

namespace orvel {

using messages::incoming;

void loopyMaxProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* belief, double* oldMessages,
                     double* msg, double* nodeProd) noexcept {
  const Index S = maxState;
  messages::initialMessages(edgeEnds, nStates, maxState, nEdges, msg);

  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    for (std::int32_t n = 0; n < nNodes; ++n) {
      const Index sn = nStates[n];
      for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
        const std::int32_t e = E[k] - 1;
        for (Index s = 0; s < sn; ++s) nodeProd[s] = nodePot[at(n, s, nNodes)];
        for (Index k2 = V[n] - 1; k2 < V[n + 1] - 1; ++k2) {
          if (E[k2] - 1 == e) continue;
          const double* in = msg + S * incoming(edgeEnds, nEdges, n, E[k2] - 1);
          for (Index s = 0; s < sn; ++s) nodeProd[s] *= in[s];
        }
        const double* pot = edgePot + S * S * e;
        const std::int32_t a = edgeEnds[e] - 1, b = edgeEnds[e + Index{nEdges}] - 1;
        const bool toFirst = n == b;
        const Index sr = nStates[toFirst ? a : b];
        double* out = msg + S * (toFirst ? Index{nEdges} + e : Index{e});
        // Receiver state s indexes the first axis when the message goes to the
        // first end, the second axis otherwise.
        const Index sStride = toFirst ? 1 : S, tStride = toFirst ? S : 1;
        for (Index s = 0; s < sr; ++s) {
          double& entry = out[s];
          entry = nodeProd[0] * pot[s * sStride];
          for (Index t = 1; t < sn; ++t) {
            const double candidate = nodeProd[t] * pot[s * sStride + t * tStride];
            if (entry < candidate) entry = candidate;
          }
        }
        messages::normalise(out, sr);
      }
    }
    if (messages::messageChange(maxState, nEdges, msg, oldMessages) <
        messages::convergenceTolerance)
      break;
  }

  for (std::int32_t n = 0; n < nNodes; ++n) {
    const Index sn = nStates[n];
    double* bel = belief + S * n;
    for (Index s = 0; s < sn; ++s) bel[s] = nodePot[at(n, s, nNodes)];
    for (Index k = V[n] - 1; k < V[n + 1] - 1; ++k) {
      const double* in = msg + S * incoming(edgeEnds, nEdges, n, E[k] - 1);
      for (Index s = 0; s < sn; ++s) bel[s] *= in[s];
    }
    double sum = 0;
    for (Index s = 0; s < sn; ++s) {
      nodeBel[at(n, s, nNodes)] = bel[s];
      sum += bel[s];
    }
    for (Index s = 0; s < sn; ++s) nodeBel[at(n, s, nNodes)] /= sum;
  }
}

}  // namespace orvel
