#include "kernels/mincut/moveCut.h"

#include <maxflow.h>

#include <cmath>

#include "core/arrays.h"

namespace orvel {

struct MoveCut::Graph {
  maxflow::Graph_DDD g;
  Graph(std::int32_t nodes, std::int32_t edges, ErrorFunction onError)
      : g(nodes > 0 ? nodes : 1, edges > 0 ? edges : 1, onError) {}
};

MoveCut::MoveCut(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError)
    : graph_(new Graph(maxNodes, maxEdges, onError)) {}

MoveCut::~MoveCut() { delete graph_; }

namespace {
// Choice 1 of a node whose column 1 is +Inf cannot be taken.
inline bool pinned(const double* weights, Index i) { return weights[i] == HUGE_VAL; }
}  // namespace

MoveCutFault checkMoveCut(const double* weights, const double* edgeEnergy, std::int32_t nNodes,
                          std::int32_t nEdges) noexcept {
  const Index n = nNodes;
  for (Index i = 0; i < 2 * n; ++i)
    if (!std::isfinite(weights[i]) && !(i < n && pinned(weights, i)))
      return {MoveCutFault::weight, i};
  for (Index e = 0; e < nEdges; ++e)
    if (!std::isfinite(pairTerm(edgeEnergy + 4 * e))) return {MoveCutFault::pairTerm, e};
  return {MoveCutFault::none, -1};
}

bool MoveCut::solve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
                    std::int32_t nNodes, std::int32_t nEdges, std::uint8_t* choice,
                    MoveCutResult* result) {
  maxflow::Graph_DDD& g = graph_->g;
  const Index n = nNodes, nE = nEdges;
  const double* D2 = weights + n;
  g.reset();
  if (n > 0) g.add_node(nNodes);
  // The checks of checkMoveCut ride along with the building: a weight or pair
  // term that is not finite gives NaN or Inf in the sums tested here, and
  // then nothing is solved.
  bool finite = true;
  for (Index i = 0; i < n; ++i) {
    const double gain = D2[i] - weights[i];
    if (pinned(weights, i)) {
      finite = finite && std::isfinite(D2[i]);
      continue;
    }
    finite = finite && std::isfinite(gain);
    if (gain > 0)
      g.add_tweights(static_cast<int>(i), gain, 0);
    else
      g.add_tweights(static_cast<int>(i), 0, -gain);
  }
  std::int32_t nDropped = 0;
  for (Index e = 0; e < nE; ++e) {
    const double w = pairTerm(edgeEnergy + 4 * e);
    finite = finite && std::isfinite(w);
    const int i = edgeEnds[e] - 1, j = edgeEnds[e + nE] - 1;
    if (i == j || pinned(weights, i)) continue;  // neither sees choices (1,2)
    if (pinned(weights, j)) {
      // The second end stays on choice 2: w is paid exactly when the first
      // end takes choice 1, a term of that end alone.
      if (w > 0)
        g.add_tweights(i, 0, w);
      else
        g.add_tweights(i, -w, 0);
    } else if (w > 0) {
      g.add_edge(i, j, w, 0);
    } else if (w < 0) {
      ++nDropped;
    }
  }
  if (!finite) return false;
  const double flow = g.maxflow();

  // Folded, a node on choice 1 changes the move energy by column 1 minus
  // column 2, and an edge on choices (1,2) adds w, left-out edges included.
  double delta = 0;
  bool anyChoice1 = false;
  for (Index i = 0; i < n; ++i) {
    const bool source = g.what_segment(static_cast<int>(i), maxflow::Graph_DDD::SINK) ==
                        maxflow::Graph_DDD::SOURCE;
    choice[i] = source ? 1 : 2;
    if (source) {
      delta += weights[i] - D2[i];
      anyChoice1 = true;
    }
  }
  for (Index e = 0; anyChoice1 && e < nE; ++e) {
    const Index i = edgeEnds[e] - 1, j = edgeEnds[e + nE] - 1;
    if (i != j && choice[i] == 1 && choice[j] == 2) delta += pairTerm(edgeEnergy + 4 * e);
  }
  *result = {flow, nDropped, delta, anyChoice1};
  return true;
}

}  // namespace orvel
