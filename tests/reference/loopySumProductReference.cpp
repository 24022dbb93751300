/*
 * Computes node beliefs, edge beliefs and the Bethe estimate of logZ by loopy sum-product. Message
 * sweeps run first, node beliefs follow from the final messages, and edge beliefs and logZ are
 * built from both. Running products are rescaled by powers of two so that long products do not
 * vanish; the factors are not recorded, which works because each product ends up in a result
 * divided by its own sum. nodeProd is scratch during the sweeps and later holds the first end's
 * product, with work holding the second's.
 */
#include "tests/reference/loopySumProductReference.h"

#include <cmath>

#include "core/arrays.h"
#include "tests/reference/loopyMaxProductReference.h"

namespace orvel::reference {

namespace {

constexpr double convergenceTolerance = 0.0001;

// Starts at 0 and skips NaN, so a vector with no positive entry gives 0, which the callers treat
// as nothing to scale.
double largest(const double* v, Index count) {
  double top = 0;
  for (Index s = 0; s < count; ++s)
    if (v[s] > top) top = v[s];
  return top;
}

// Brings the largest entry top into [1, 2) by a power of two, at most 2^600
// at a time.
void scaleToOne(double* v, Index count, double top) {
  int exponent = 0;
  // frexp writes top as m * 2^exponent with m in [0.5, 1), hence the 1 - exponent: 0.15625 is
  // 0.625 * 2^-2, so k = 3 and the result is 1.25.
  std::frexp(top, &exponent);
  int k = 1 - exponent;
  while (k != 0) {
    // A single factor could overflow: the smallest subnormal, 2^-1074, needs k = 1074, beyond the
    // range of a double, and gets there as 600 and then 474.
    int step = k;
    if (step > 600) step = 600;
    if (step < -600) step = -600;
    for (Index s = 0; s < count; ++s) v[s] *= std::ldexp(1.0, step);
    k -= step;
  }
}

// A running product after it starts and after each factor: while its largest
// entry is in (0, 2^-64), times the power of two that would bring that entry
// into [1, 2), but at most 2^600.
void lift(double* v, Index count) {
  // A top of 2^-700 is raised by 2^600 to 2^-100, which is still too small, and then by 2^100 to
  // 1. A top of 0 ends the loop at once. Scaling upward by a power of two is exact, so the ratios
  // between states are unchanged.
  for (double top = largest(v, count); top > 0 && top < 0x1p-64; top = largest(v, count)) {
    int exponent = 0;
    std::frexp(top, &exponent);
    int k = 1 - exponent;
    if (k > 600) k = 600;
    for (Index s = 0; s < count; ++s) v[s] *= std::ldexp(1.0, k);
  }
}

// Gives 0 log 0 its limit of 0, where the plain product would be NaN.
double weightedLog(double b, double x) { return b == 0 ? 0.0 : b * std::log(x); }

// Node n's potential times its incoming messages along every edge but e (all
// of them for e = -1), in incidence order, lifted after each step.
void productExcept(const double* nodePot, const std::int32_t* edgeEnds,
                   const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                   std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                   const double* messages, std::int32_t n, std::int32_t e, double* out) {
  // The result is known only up to a power of two, so callers must normalise whatever they build
  // from it.
  for (Index s = 0; s < nStates[n]; ++s) out[s] = nodePot[at(n, s, nNodes)];
  lift(out, nStates[n]);
  for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
    const std::int32_t e2 = E[k] - 1;
    // Edge indices start at 0, so e = -1 matches none and every message is used.
    if (e2 == e) continue;
    const Index c = incoming(edgeEnds, nEdges, n, e2);
    for (Index s = 0; s < nStates[n]; ++s) out[s] *= messages[at(s, c, maxState)];
    lift(out, nStates[n]);
  }
}

}  // namespace

void loopySumProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* edgeBel, double* logZ,
                     double* belief, double* oldMessages, double* messages, double* nodeProd,
                     double* work) noexcept {
  initialMessages(edgeEnds, nStates, maxState, nEdges, messages);

  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    for (std::int32_t n = 0; n < nNodes; ++n) {
      for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
        const std::int32_t e = E[k] - 1;
        // Rebuilt for every edge, because an earlier message in this sweep may have changed a
        // factor, as a self-loop's neighbours show only through messages.
        productExcept(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, messages, n, e,
                      nodeProd);
        const std::int32_t a = edgeEnds[e] - 1;
        const std::int32_t b = edgeEnds[e + Index{nEdges}] - 1;
        Index c;
        std::int32_t r;
        // Same columns and orientation as in loopyMaxProduct, but summing over the sender's states
        // where that takes the largest.
        if (n == b) {
          r = a;
          c = nEdges + Index{e};
          for (Index s = 0; s < nStates[r]; ++s) {
            double& entry = messages[at(s, c, maxState)];
            entry = nodeProd[0] * edgePot[at(s, 0, e, maxState, maxState)];
            for (Index t = 1; t < nStates[n]; ++t)
              entry = entry + nodeProd[t] * edgePot[at(s, t, e, maxState, maxState)];
          }
        } else {
          r = b;
          c = e;
          for (Index s = 0; s < nStates[r]; ++s) {
            double& entry = messages[at(s, c, maxState)];
            entry = nodeProd[0] * edgePot[at(0, s, e, maxState, maxState)];
            for (Index t = 1; t < nStates[a]; ++t)
              entry = entry + nodeProd[t] * edgePot[at(t, s, e, maxState, maxState)];
          }
        }
        // Dividing by the sum also cancels the power of two that lift put into nodeProd.
        double sum = 0;
        for (Index s = 0; s < nStates[r]; ++s) sum += messages[at(s, c, maxState)];
        for (Index s = 0; s < nStates[r]; ++s) messages[at(s, c, maxState)] /= sum;
      }
    }
    // Must run in every sweep, since it also refreshes oldMessages.
    if (messageChange(maxState, nEdges, messages, oldMessages) < convergenceTolerance) break;
  }

  for (std::int32_t n = 0; n < nNodes; ++n) {
    double* bel = belief + at(0, n, maxState);
    // belief thus holds a product that may carry a lift factor; nodeBel is free of it after the
    // division below.
    productExcept(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, messages, n, -1, bel);
    double sum = 0;
    for (Index s = 0; s < nStates[n]; ++s) {
      nodeBel[at(n, s, nNodes)] = bel[s];
      sum += nodeBel[at(n, s, nNodes)];
    }
    for (Index s = 0; s < nStates[n]; ++s) nodeBel[at(n, s, nNodes)] /= sum;
  }

  double total = 0;
  for (std::int32_t n = 0; n < nNodes; ++n) {
    // d counts the node's incidence entries. The edge terms below include each node's entropy once
    // per edge, and d - 1 takes the surplus out. A node without edges has d = 0: potentials {1, 3}
    // give beliefs 0.25 and 0.75, and the total is log 4, the exact value.
    const double d = V[n + 1] - V[n];
    for (Index s = 0; s < nStates[n]; ++s) {
      const double b = nodeBel[at(n, s, nNodes)];
      total += weightedLog(b, nodePot[at(n, s, nNodes)]) + (d - 1) * weightedLog(b, b);
    }
  }
  for (std::int32_t e = 0; e < nEdges; ++e) {
    // The two ends' products without the edge's own messages.
    double* ends[2] = {nodeProd, work};
    // k = 0 reads the first ends into nodeProd and k = 1 the second ends into work. Edge e's own
    // messages are left out because edgePot enters directly below.
    for (int k = 0; k < 2; ++k) {
      const std::int32_t n = edgeEnds[e + k * Index{nEdges}] - 1;
      double* p = ends[k];
      productExcept(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, messages, n, e, p);
      const double top = largest(p, nStates[n]);
      // lift only raises small products. Here large ones come down too, since two ends near 2^700
      // would overflow when multiplied. Zero and infinity are passed over, as neither can be
      // brought into [1, 2).
      if (top > 0 && top < INFINITY) scaleToOne(p, nStates[n], top);
    }
    const std::int32_t a = edgeEnds[e] - 1, b = edgeEnds[e + Index{nEdges}] - 1;
    double sum = 0;
    for (Index s2 = 0; s2 < nStates[b]; ++s2) {
      for (Index s1 = 0; s1 < nStates[a]; ++s1) {
        const Index i = at(s1, s2, e, maxState, maxState);
        edgeBel[i] = nodeProd[s1] * edgePot[i] * work[s2];
        sum += edgeBel[i];
      }
    }
    // A second pass is needed because the logarithms take normalised beliefs, and sum is complete
    // only after all state pairs.
    for (Index s2 = 0; s2 < nStates[b]; ++s2) {
      for (Index s1 = 0; s1 < nStates[a]; ++s1) {
        const Index i = at(s1, s2, e, maxState, maxState);
        edgeBel[i] /= sum;
        total += weightedLog(edgeBel[i], edgePot[i]) - weightedLog(edgeBel[i], edgeBel[i]);
      }
    }
  }
  *logZ = total;
}

}  // namespace orvel::reference
