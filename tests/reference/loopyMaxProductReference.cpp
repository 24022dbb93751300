/*
 * Decodes by passing max-product messages along the edges until they settle or maxIter is reached,
 * then multiplies each node's potential by its incoming messages to get beliefs. messages has two
 * columns per edge, one for each direction, and is updated in place, so later nodes in a sweep
 * already see new values and the visiting order affects the result. The message helpers also serve
 * the sum-product reference.
 */
#include "tests/reference/loopyMaxProductReference.h"

#include "core/arrays.h"

namespace orvel::reference {

namespace {
// Bounds the change summed over all entries, not the change per message.
constexpr double convergenceTolerance = 0.0001;
}

std::int32_t incoming(const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t n,
                      std::int32_t e) noexcept {
  // With nEdges = 5, edge 2 uses column 2 into its second end and column 7 into its first. A
  // self-loop matches the second end and gives e.
  return n == edgeEnds[e + Index{nEdges}] - 1 ? e : nEdges + e;
}

void initialMessages(const std::int32_t* edgeEnds, const std::int32_t* nStates,
                     std::int32_t maxState, std::int32_t nEdges, double* messages) noexcept {
  for (Index e = 0; e < nEdges; ++e) {
    const Index a = edgeEnds[e] - 1;
    const Index b = edgeEnds[e + nEdges] - 1;
    for (Index s = 0; s < nStates[b]; ++s) messages[at(s, e, maxState)] = 1.0 / nStates[b];
    for (Index s = 0; s < nStates[a]; ++s)
      messages[at(s, nEdges + e, maxState)] = 1.0 / nStates[a];
  }
}

double messageChange(std::int32_t maxState, std::int32_t nEdges, const double* messages,
                     double* oldMessages) noexcept {
  double change = 0;
  // All maxState rows are counted, including those past the receiver's states, which
  // initialMessages and the sweeps do not write; messages must hold defined values there on entry.
  for (Index s = 0; s < maxState; ++s) {
    for (Index c = 0; c < 2 * Index{nEdges}; ++c) {
      change += absDiff(messages[at(s, c, maxState)], oldMessages[at(s, c, maxState)]);
      oldMessages[at(s, c, maxState)] = messages[at(s, c, maxState)];
    }
  }
  return change;
}

void loopyMaxProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* belief, double* oldMessages,
                     double* messages, double* nodeProd) noexcept {
  initialMessages(edgeEnds, nStates, maxState, nEdges, messages);

  // With maxIter at 0 the sweep is skipped and the beliefs come from the uniform messages.
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    for (std::int32_t n = 0; n < nNodes; ++n) {
      for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
        const std::int32_t e = E[k] - 1;
        for (Index s = 0; s < nStates[n]; ++s) nodeProd[s] = nodePot[at(n, s, nNodes)];
        for (Index k2 = V[n] - 1; k2 <= V[n + 1] - 2; ++k2) {
          const std::int32_t e2 = E[k2] - 1;
          // What arrived along e is left out of what is sent back along it.
          if (e2 == e) continue;
          const Index c = incoming(edgeEnds, nEdges, n, e2);
          for (Index s = 0; s < nStates[n]; ++s) nodeProd[s] *= messages[at(s, c, maxState)];
        }
        const std::int32_t a = edgeEnds[e] - 1;
        const std::int32_t b = edgeEnds[e + Index{nEdges}] - 1;
        Index c;
        std::int32_t r;
        // n is the second end, so the message goes to the first end and takes the upper half of
        // the columns. A self-loop also lands here and writes column nEdges + e, while incoming
        // reads column e, which keeps its uniform start.
        if (n == b) {
          r = a;
          c = nEdges + Index{e};
          for (Index s = 0; s < nStates[r]; ++s) {
            double& entry = messages[at(s, c, maxState)];
            // Starting from state 0 requires at least one state per node. A NaN candidate never
            // replaces entry, and a NaN entry is never replaced, since comparisons with NaN are
            // false.
            entry = nodeProd[0] * edgePot[at(s, 0, e, maxState, maxState)];
            for (Index t = 1; t < nStates[n]; ++t) {
              const double candidate = nodeProd[t] * edgePot[at(s, t, e, maxState, maxState)];
              if (entry < candidate) entry = candidate;
            }
          }
        } else {
          r = b;
          c = e;
          for (Index s = 0; s < nStates[r]; ++s) {
            double& entry = messages[at(s, c, maxState)];
            entry = nodeProd[0] * edgePot[at(0, s, e, maxState, maxState)];
            for (Index t = 1; t < nStates[a]; ++t) {
              const double candidate = nodeProd[t] * edgePot[at(t, s, e, maxState, maxState)];
              if (entry < candidate) entry = candidate;
            }
          }
        }
        // Keeps the message summing to 1; an all-zero message turns into NaN through 0/0.
        double sum = 0;
        for (Index s = 0; s < nStates[r]; ++s) sum += messages[at(s, c, maxState)];
        for (Index s = 0; s < nStates[r]; ++s) messages[at(s, c, maxState)] /= sum;
      }
    }
    // The call also saves the messages for the next sweep. The first sweep is measured against
    // what the caller left in oldMessages.
    if (messageChange(maxState, nEdges, messages, oldMessages) < convergenceTolerance) break;
  }

  for (std::int32_t n = 0; n < nNodes; ++n) {
    // belief keeps the unnormalised product, one column per node; only nodeBel is divided by the
    // sum.
    double* bel = belief + at(0, n, maxState);
    for (Index s = 0; s < nStates[n]; ++s) bel[s] = nodePot[at(n, s, nNodes)];
    for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
      const Index c = incoming(edgeEnds, nEdges, n, E[k] - 1);
      for (Index s = 0; s < nStates[n]; ++s) bel[s] *= messages[at(s, c, maxState)];
    }
    double sum = 0;
    for (Index s = 0; s < nStates[n]; ++s) {
      nodeBel[at(n, s, nNodes)] = bel[s];
      sum += nodeBel[at(n, s, nNodes)];
    }
    for (Index s = 0; s < nStates[n]; ++s) nodeBel[at(n, s, nNodes)] /= sum;
  }
}

}  // namespace orvel::reference
