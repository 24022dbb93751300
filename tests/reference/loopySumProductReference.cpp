/*
 * Runs sum-product message passing, with or without edge weights, and derives node beliefs, edge
 * beliefs and an estimate of log Z. Self-loops are first folded into the node potentials, so the
 * sweeps see only edges between two different nodes. Sweeps update messages in place until they
 * settle or maxIter is reached; the beliefs are then built from the final messages, and log Z from
 * the beliefs and the original potentials. Running products are rescaled by powers of two against
 * underflow, and later normalisation cancels those factors.
 */
#include "tests/reference/loopySumProductReference.h"

#include <cmath>
#include <vector>

#include "core/arrays.h"
#include "tests/reference/loopyMaxProductReference.h"

namespace orvel::reference {

namespace {

// Compared with the change summed over the whole message array, not with that of a single entry.
constexpr double convergenceTolerance = 0.0001;

// Starting from 0 with a strict comparison, it skips NaN and returns 0 for a row without positive
// entries, which the callers take as nothing to scale.
double largest(const double* v, Index count) {
  double top = 0;
  for (Index s = 0; s < count; ++s)
    if (v[s] > top) top = v[s];
  return top;
}

// Brings the largest entry top into [1, 2) by a power of two, at most 2^600
// at a time.
void scaleToOne(double* v, Index count, double top) {
  // frexp returns a fraction in [0.5, 1), hence the 1 - exponent: 12 is 0.75 * 2^4, so k = -3 and
  // 12 becomes 1.5.
  int exponent = 0;
  std::frexp(top, &exponent);
  int k = 1 - exponent;
  while (k != 0) {
    // A single factor could leave the range of double: a top of 2^-1070 needs 2^1070, which is
    // infinite, so it is applied as 2^600 and then 2^470.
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
  // Repeats because of the cap: 2^-1000 goes to 2^-400 and then to 1. A top of 0 ends the loop at
  // once, as no factor could raise it.
  for (double top = largest(v, count); top > 0 && top < 0x1p-64; top = largest(v, count)) {
    int exponent = 0;
    std::frexp(top, &exponent);
    int k = 1 - exponent;
    if (k > 600) k = 600;
    for (Index s = 0; s < count; ++s) v[s] *= std::ldexp(1.0, k);
  }
}

// Takes 0 log 0 as 0, its limit; computed directly it would be NaN and spoil the whole log Z sum.
double weightedLog(double b, double x) { return b == 0 ? 0.0 : b * std::log(x); }

bool selfLoop(const std::int32_t* edgeEnds, std::int32_t nEdges, std::int32_t e) {
  return edgeEnds[e] == edgeEnds[e + Index{nEdges}];
}

// Whether place k of node n's group is the first place of its edge there.
bool firstPlace(const std::int32_t* V, const std::int32_t* E, std::int32_t n, Index k) {
  // A self-loop can be listed more than once in its node's group, yet its potential must count
  // once.
  for (Index j = V[n] - 1; j < k; ++j)
    if (E[j] == E[k]) return false;
  return true;
}

// pow(m, w), or m itself for the loopy rule (no weights).
double power(double m, const double* weights, std::int32_t e) {
  return weights == nullptr ? m : std::pow(m, weights[e]);
}

// The model the sweeps run on: each node's potential row times the diagonal
// of each of its self-loops (incidence order, each once, lifted), and the
// incidence lists without self-loops.
struct LoopFree {
  std::vector<double> nodePot;
  std::vector<std::int32_t> V, E;
};
LoopFree withoutSelfLoops(const double* nodePot, const double* edgePot,
                          const std::int32_t* edgeEnds, const std::int32_t* nStates,
                          const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                          std::int32_t maxState, std::int32_t nEdges) {
  // The potentials are copied, so the caller's array stays as it was. V starts with the one-based
  // start of node 0's group.
  LoopFree f{std::vector<double>(nodePot, nodePot + Index{nNodes} * maxState), {1}, {}};
  for (std::int32_t n = 0; n < nNodes; ++n) {
    bool started = false;
    std::vector<double> row(nStates[n]);
    for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
      const std::int32_t e = E[k] - 1;
      if (!selfLoop(edgeEnds, nEdges, e)) {
        // Keeps the original edge number, so potentials, weights and message columns need no
        // renumbering.
        f.E.push_back(E[k]);
        continue;
      }
      if (!firstPlace(V, E, n, k)) continue;
      // The row is taken up only at the first self-loop; a node without any keeps its potentials
      // bit for bit, with no lift.
      if (!started) {
        for (Index s = 0; s < nStates[n]; ++s) row[s] = nodePot[at(n, s, nNodes)];
        lift(row.data(), nStates[n]);
        started = true;
      }
      // Both ends are the same node and share its state, so only the diagonal applies.
      for (Index s = 0; s < nStates[n]; ++s) row[s] *= edgePot[at(s, s, e, maxState, maxState)];
      lift(row.data(), nStates[n]);
    }
    if (started)
      for (Index s = 0; s < nStates[n]; ++s) f.nodePot[at(n, s, nNodes)] = row[s];
    // One past the places filled so far is the next node's start: two kept edges at node 0 and
    // none at node 1 give V = 1, 3, 3.
    f.V.push_back(static_cast<std::int32_t>(f.E.size() + 1));
  }
  return f;
}

// Node n's potential times its incoming messages (to the power of their
// edge's weight) along every edge before e's place, lifted after each, then
// divided by the message along e to the power 1 - w(e) (unless that is 0 or
// there are no weights), then times the messages after, lifted after each.
// e = -1: every edge, for the belief.
void productExcept(const double* nodePot, const std::int32_t* edgeEnds,
                   const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                   std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                   const double* weights, const double* messages, std::int32_t n,
                   std::int32_t e, double* out) {
  for (Index s = 0; s < nStates[n]; ++s) out[s] = nodePot[at(n, s, nNodes)];
  lift(out, nStates[n]);
  for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
    const std::int32_t e2 = E[k] - 1;
    const Index c = incoming(edgeEnds, nEdges, n, e2);
    if (e2 == e) {
      // Multiplying by m^w and dividing by m comes to one division by m^(1 - w): m = 0.25 and w =
      // 0.5 divide by 0.5. With w = 1 or no weights the message just drops out.
      if (weights != nullptr && 1 - weights[e] != 0)
        for (Index s = 0; s < nStates[n]; ++s)
          out[s] = out[s] / std::pow(messages[at(s, c, maxState)], 1 - weights[e]);
      continue;
    }
    for (Index s = 0; s < nStates[n]; ++s)
      out[s] *= power(messages[at(s, c, maxState)], weights, e2);
    lift(out, nStates[n]);
  }
}

// The cavity of an edge belief: as productExcept, but the division at e's
// place is lifted too, and the whole scaled to a largest entry in [1, 2).
void cavity(const double* nodePot, const std::int32_t* edgeEnds, const std::int32_t* nStates,
            const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
            std::int32_t maxState, std::int32_t nEdges, const double* weights,
            const double* messages, std::int32_t n, std::int32_t e, double* out) {
  for (Index s = 0; s < nStates[n]; ++s) out[s] = nodePot[at(n, s, nNodes)];
  lift(out, nStates[n]);
  for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
    const std::int32_t e2 = E[k] - 1;
    const Index c = incoming(edgeEnds, nEdges, n, e2);
    if (e2 == e) {
      if (weights == nullptr || 1 - weights[e] == 0) continue;
      for (Index s = 0; s < nStates[n]; ++s)
        out[s] = out[s] / std::pow(messages[at(s, c, maxState)], 1 - weights[e]);
    } else {
      for (Index s = 0; s < nStates[n]; ++s)
        out[s] *= power(messages[at(s, c, maxState)], weights, e2);
    }
    lift(out, nStates[n]);
  }
  // A top of 0 or infinity has no usable exponent, so such a row stays as it is. Otherwise each
  // end's entries stay below 2, and the product of two ends in an edge belief below 4.
  const double top = largest(out, nStates[n]);
  if (top > 0 && top < INFINITY) scaleToOne(out, nStates[n], top);
}

// Both sum-product forms; weights null: loopy sum-product.
void sumProduct(const double* nodePot0, const double* edgePot, const std::int32_t* edgeEnds,
                const std::int32_t* nStates, const std::int32_t* V0, const std::int32_t* E0,
                const double* weights, std::int32_t nNodes, std::int32_t maxState,
                std::int32_t nEdges, std::int32_t maxIter, double* nodeBel, double* edgeBel,
                double* logZ, double* belief, double* oldMessages, double* messages,
                double* nodeProd, double* work, double damping) {
  // The sweeps use the lists without self-loops; nodePot0, V0 and E0 are still needed for the log
  // Z terms.
  const LoopFree f =
      withoutSelfLoops(nodePot0, edgePot, edgeEnds, nStates, V0, E0, nNodes, maxState, nEdges);
  const double* nodePot = f.nodePot.data();
  const std::int32_t* V = f.V.data();
  const std::int32_t* E = f.E.data();
  // Holds one message for damping, apart from oldMessages, which serves the convergence test.
  std::vector<double> old(maxState);
  initialMessages(edgeEnds, nStates, maxState, nEdges, messages);

  // Messages change in place, so later nodes in a sweep already use the new ones, and the node
  // order affects the result. With maxIter 0 the beliefs come from the uniform messages.
  for (std::int32_t iter = 0; iter < maxIter; ++iter) {
    for (std::int32_t n = 0; n < nNodes; ++n) {
      for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) {
        const std::int32_t e = E[k] - 1;
        productExcept(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, weights,
                      messages, n, e, nodeProd);
        const double exponent = weights == nullptr ? 1 : 1 / weights[e];
        const std::int32_t a = edgeEnds[e] - 1;
        const std::int32_t b = edgeEnds[e + Index{nEdges}] - 1;
        Index c;
        std::int32_t r;
        // Columns 0..nEdges-1 hold messages into second ends and the next nEdges those into first
        // ends, so a sender at the second end writes to nEdges + e.
        if (n == b) {
          r = a;
          c = nEdges + Index{e};
        } else {
          r = b;
          c = e;
        }
        for (Index s = 0; s < nStates[r]; ++s) old[s] = messages[at(s, c, maxState)];
        for (Index s = 0; s < nStates[r]; ++s) {
          double& entry = messages[at(s, c, maxState)];
          // The receiver's state s is the row when the sender is the second end, and the column
          // otherwise; the sender's states are summed out.
          const Index i0 = n == b ? at(s, 0, e, maxState, maxState) : at(0, s, e, maxState, maxState);
          entry = nodeProd[0] * (weights == nullptr ? edgePot[i0] : std::pow(edgePot[i0], exponent));
          for (Index t = 1; t < nStates[n]; ++t) {
            const Index i = n == b ? at(s, t, e, maxState, maxState) : at(t, s, e, maxState, maxState);
            entry = entry + nodeProd[t] * (weights == nullptr ? edgePot[i] : std::pow(edgePot[i], exponent));
          }
        }
        double sum = 0;
        for (Index s = 0; s < nStates[r]; ++s) sum += messages[at(s, c, maxState)];
        // Makes the message sum to 1, which also removes the factors that lift put into nodeProd.
        for (Index s = 0; s < nStates[r]; ++s) messages[at(s, c, maxState)] /= sum;
        if (damping > 0) {
          for (Index s = 0; s < nStates[r]; ++s) {
            double& m = messages[at(s, c, maxState)];
            // Both parts sum to 1, so the mix does too: damping 0.25 with a new 0.8 and an old 0.4
            // gives 0.7.
            m = (1 - damping) * m + damping * old[s];
          }
        }
      }
    }
    // messageChange also copies the messages into oldMessages, so from the second sweep on the
    // comparison is with the sweep before.
    if (messageChange(maxState, nEdges, messages, oldMessages) < convergenceTolerance) break;
  }

  for (std::int32_t n = 0; n < nNodes; ++n) {
    // belief keeps the unnormalised product, one column per node; nodeBel gets the normalised
    // copy.
    double* bel = belief + at(0, n, maxState);
    productExcept(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, weights, messages,
                  n, -1, bel);
    double sum = 0;
    for (Index s = 0; s < nStates[n]; ++s) {
      nodeBel[at(n, s, nNodes)] = bel[s];
      sum += nodeBel[at(n, s, nNodes)];
    }
    for (Index s = 0; s < nStates[n]; ++s) nodeBel[at(n, s, nNodes)] /= sum;
  }

  double total = 0;
  for (std::int32_t n = 0; n < nNodes; ++n) {
    // d is the node's degree, or its sum of edge weights, without self-loops. The factor d - 1
    // corrects for entropy that the edge terms count again: a node with no edges gets its full
    // entropy, and one with d = 1 adds none.
    double d = 0;
    for (Index k = V[n] - 1; k <= V[n + 1] - 2; ++k) d += weights == nullptr ? 1 : weights[E[k] - 1];
    for (Index s = 0; s < nStates[n]; ++s) {
      const double b = nodeBel[at(n, s, nNodes)];
      // Uses the original potential, since the folded row may carry lift factors that would shift
      // its logarithm. The self-loop diagonals are therefore added one by one below.
      double term = weightedLog(b, nodePot0[at(n, s, nNodes)]);
      for (Index k = V0[n] - 1; k <= V0[n + 1] - 2; ++k) {
        const std::int32_t e = E0[k] - 1;
        if (selfLoop(edgeEnds, nEdges, e) && firstPlace(V0, E0, n, k))
          term += weightedLog(b, edgePot[at(s, s, e, maxState, maxState)]);
      }
      total += term + (d - 1) * weightedLog(b, b);
    }
  }
  for (std::int32_t e = 0; e < nEdges; ++e) {
    const std::int32_t a = edgeEnds[e] - 1, b = edgeEnds[e + Index{nEdges}] - 1;
    // Only the diagonal is written. The loop's energy is already in the node terms, so its part of
    // log Z ends here.
    if (a == b) {
      for (Index s = 0; s < nStates[a]; ++s)
        edgeBel[at(s, s, e, maxState, maxState)] = nodeBel[at(a, s, nNodes)];
      continue;
    }
    // The two ends' products without the edge's own messages.
    double* ends[2] = {nodeProd, work};
    // k = 0 puts the first end's product in nodeProd and k = 1 the second end's in work, as the
    // belief below expects.
    for (int k = 0; k < 2; ++k) {
      const std::int32_t n = edgeEnds[e + k * Index{nEdges}] - 1;
      cavity(nodePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges, weights, messages, n, e,
             ends[k]);
    }
    const double w = weights == nullptr ? 1 : weights[e];
    double sum = 0;
    for (Index s2 = 0; s2 < nStates[b]; ++s2) {
      for (Index s1 = 0; s1 < nStates[a]; ++s1) {
        const Index i = at(s1, s2, e, maxState, maxState);
        edgeBel[i] = nodeProd[s1] * (w == 1 ? edgePot[i] : std::pow(edgePot[i], 1 / w)) * work[s2];
        sum += edgeBel[i];
      }
    }
    // Needs a second pass, because the logarithms must see normalised beliefs and sum is complete
    // only now.
    for (Index s2 = 0; s2 < nStates[b]; ++s2) {
      for (Index s1 = 0; s1 < nStates[a]; ++s1) {
        const Index i = at(s1, s2, e, maxState, maxState);
        edgeBel[i] /= sum;
        // The energy uses the plain potential, not its 1 / w power, while the entropy is weighted
        // by w: four beliefs of 0.25 with potentials of 1 and w = 0.5 add 0.5 * log 4.
        total += weightedLog(edgeBel[i], edgePot[i]) - w * weightedLog(edgeBel[i], edgeBel[i]);
      }
    }
  }
  *logZ = total;
}

}  // namespace

// The null weights select the plain rule, with no call to pow. As the function is noexcept, a
// failed allocation in the working vectors ends the program.
void loopySumProduct(const double* nodePot, const double* edgePot, const std::int32_t* edgeEnds,
                     const std::int32_t* nStates, const std::int32_t* V, const std::int32_t* E,
                     std::int32_t nNodes, std::int32_t maxState, std::int32_t nEdges,
                     std::int32_t maxIter, double* nodeBel, double* edgeBel, double* logZ,
                     double* belief, double* oldMessages, double* messages, double* nodeProd,
                     double* work, double damping) noexcept {
  sumProduct(nodePot, edgePot, edgeEnds, nStates, V, E, nullptr, nNodes, maxState, nEdges,
             maxIter, nodeBel, edgeBel, logZ, belief, oldMessages, messages, nodeProd, work,
             damping);
}

// Weights are read by edge number and inverted for the potentials' exponent, so an edge between
// two different nodes needs a nonzero one; a self-loop's weight is not read.
void treeReweightedSumProduct(const double* nodePot, const double* edgePot,
                              const std::int32_t* edgeEnds, const std::int32_t* nStates,
                              const std::int32_t* V, const std::int32_t* E,
                              const double* edgeWeights, std::int32_t nNodes,
                              std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                              double* nodeBel, double* edgeBel, double* logZ, double* belief,
                              double* oldMessages, double* messages, double* nodeProd,
                              double* work, double damping) noexcept {
  sumProduct(nodePot, edgePot, edgeEnds, nStates, V, E, edgeWeights, nNodes, maxState, nEdges,
             maxIter, nodeBel, edgeBel, logZ, belief, oldMessages, messages, nodeProd, work,
             damping);
}

}  // namespace orvel::reference
