#include "kernels/mincut/moveCut.h"

#include <maxflow.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/arrays.h"

namespace orvel {

struct MoveCut::Graph {
  using G = maxflow::Graph_DDD;
  G g;
  // A kept structure: the position of each edge's forward arc among the
  // arcs (its sister follows it; -1 for a self-loop).
  std::vector<int> arcs;
  // With the flow kept: the terminal capacity (source minus sink) and arc
  // capacity of the last solve, and whether there was one.
  bool keepFlow = false, solved = false;
  std::vector<double> terminal, capacity;
  Graph(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError)
      : g(maxNodes > 0 ? maxNodes : 1, maxEdges > 0 ? maxEdges : 1, onError) {}
};

MoveCut::MoveCut(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError)
    : graph_(new Graph(maxNodes, maxEdges, onError)), kept_(false) {}

namespace {
// Whether two edges join the same two nodes (either way round): the edges
// grouped by their smaller end, each group's larger ends marked as seen.
bool anyParallel(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges) {
  const auto n = static_cast<std::size_t>(nNodes);
  std::vector<std::int32_t> start(n + 2, 0), other(static_cast<std::size_t>(nEdges)), seen(n + 1, 0);
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t a = edgeEnds[e], b = edgeEnds[e + Index{nEdges}];
    if (a != b) ++start[static_cast<std::size_t>(a < b ? a : b) + 1];
  }
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t a = edgeEnds[e], b = edgeEnds[e + Index{nEdges}];
    if (a != b) other[static_cast<std::size_t>(fill[static_cast<std::size_t>(a < b ? a : b)]++)] = a < b ? b : a;
  }
  for (std::size_t node = 1; node <= n; ++node)
    for (std::int32_t k = start[node]; k < start[node + 1]; ++k) {
      std::int32_t& mark = seen[static_cast<std::size_t>(other[static_cast<std::size_t>(k)])];
      if (mark == static_cast<std::int32_t>(node)) return true;
      mark = static_cast<std::int32_t>(node);
    }
  return false;
}
}  // namespace

MoveCut::MoveCut(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                 ErrorFunction onError)
    : graph_(new Graph(nNodes, nEdges, onError)), kept_(!anyParallel(edgeEnds, nNodes, nEdges)) {
  // Every edge but a self-loop gets its arc pair, in edge order, so that
  // each node's arc list is the one a fresh graph would hold with arcs of no
  // capacity between. Such an arc is never searched, and with no second
  // edge between the same nodes it can never lead to a node's parent either
  // (orphan processing looks for those along every arc), so each cut is the
  // fresh graph's. Where two edges join the same nodes the graph is rebuilt
  // for each solve instead.
  if (!kept_) return;
  maxflow::Graph_DDD& g = graph_->g;
  if (nNodes > 0) g.add_node(nNodes);
  graph_->arcs.assign(static_cast<std::size_t>(nEdges), -1);
  for (Index e = 0; e < nEdges; ++e) {
    const int i = edgeEnds[e] - 1, j = edgeEnds[e + Index{nEdges}] - 1;
    if (i == j) continue;
    graph_->arcs[static_cast<std::size_t>(e)] = g.get_arc_num();
    g.add_edge(i, j, 0, 0);
  }
}

MoveCut::~MoveCut() { delete graph_; }

bool MoveCut::keepFlow() {
  graph_->keepFlow = kept_;
  return kept_;
}

double MoveCut::keptFlowBytes(std::int32_t nNodes, std::int32_t nEdges) noexcept {
  // The library's node and two arcs per edge, the arc positions and the
  // capacities remembered.
  return 64.0 * nNodes + 80.0 * nEdges;
}

namespace {

using G = maxflow::Graph_DDD;

// Choice 1 of a node whose column 1 is +Inf cannot be taken.
inline bool pinned(const double* weights, Index i) { return weights[i] == HUGE_VAL; }

// The library's add_tweights on a terminal capacity tr (source minus sink):
// the same operations, so that a capacity set directly has the bits the
// library would have formed.
inline double addTerminal(double tr, double capSource, double capSink) {
  if (tr > 0)
    capSource += tr;
  else
    capSink -= tr;
  return capSource - capSink;
}

// The terminal capacities and arcs of a folded move, handed to the graph as
//   tweights(i, capSource, capSink)  the library's add_tweights calls, in
//                                    order: each node's gain, then the unary
//                                    parts of edges to a node held on choice 2
//   arc(e, i, j, w)                  edge e's arc i -> j, capacity w > 0, or
//                                    w = 0 for an edge that makes none (a
//                                    self-loop gets no call)
// Returns false, having handed nothing, when a weight or pair term is not
// finite; counts the edges left out.
template <class Tweights, class Arc>
bool foldedCut(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
               Index n, Index nE, std::int32_t* nDropped, Tweights tweights, Arc arc) {
  const double* D2 = weights + n;
  bool finite = true;
  for (Index i = 0; i < n && finite; ++i)
    finite = std::isfinite(pinned(weights, i) ? D2[i] : D2[i] - weights[i]);
  for (Index e = 0; e < nE && finite; ++e) finite = std::isfinite(pairTerm(edgeEnergy + 4 * e));
  if (!finite) return false;
  for (Index i = 0; i < n; ++i) {
    if (pinned(weights, i)) continue;
    const double gain = D2[i] - weights[i];
    if (gain > 0)
      tweights(i, gain, 0.0);
    else
      tweights(i, 0.0, -gain);
  }
  *nDropped = 0;
  for (Index e = 0; e < nE; ++e) {
    const Index i = edgeEnds[e] - 1, j = edgeEnds[e + nE] - 1;
    if (i == j) continue;  // a self-loop never sees choices (1,2)
    const double w = pairTerm(edgeEnergy + 4 * e);
    if (pinned(weights, i)) {
      arc(e, i, j, 0.0);
    } else if (pinned(weights, j)) {
      // The second end stays on choice 2: w is paid exactly when the first
      // end takes choice 1, a term of that end alone.
      if (w > 0)
        tweights(i, 0.0, w);
      else
        tweights(i, -w, 0.0);
      arc(e, i, j, 0.0);
    } else {
      arc(e, i, j, w > 0 ? w : 0.0);
      if (w < 0) ++*nDropped;
    }
  }
  return true;
}

// The capacities of a move set on a graph that keeps its flow: on the first
// solve as they are; afterwards each terminal changed by its difference and
// each arc's residual moved with its new capacity (an arc now below its
// flow carries its capacity, and the surplus leaves its first end to the
// sink and enters its second from the source), the nodes touched marked.
bool resumeCut(MoveCut::Graph& s, const double* weights, const double* edgeEnergy,
               const std::int32_t* edgeEnds, Index n, Index nE, std::int32_t* nDropped) {
  G& g = s.g;
  std::vector<double> terminal(static_cast<std::size_t>(n), 0.0),
      capacity(static_cast<std::size_t>(nE), 0.0);
  const bool built = foldedCut(
      weights, edgeEnergy, edgeEnds, n, nE, nDropped,
      [&](Index i, double capSource, double capSink) {
        double& t = terminal[static_cast<std::size_t>(i)];
        t = addTerminal(t, capSource, capSink);
      },
      [&](Index e, Index, Index, double w) { capacity[static_cast<std::size_t>(e)] = w; });
  if (!built) return false;
  const auto arcOf = [&](Index e) {
    return g.get_first_arc() + s.arcs[static_cast<std::size_t>(e)];
  };
  if (!s.solved) {
    for (Index i = 0; i < n; ++i) g.set_trcap(static_cast<int>(i), terminal[static_cast<std::size_t>(i)]);
    for (Index e = 0; e < nE; ++e) {
      if (s.arcs[static_cast<std::size_t>(e)] < 0) continue;
      const G::arc_id a = arcOf(e);
      g.set_rcap(a, capacity[static_cast<std::size_t>(e)]);
      g.set_rcap(g.get_next_arc(a), 0);
    }
  } else {
    for (Index i = 0; i < n; ++i) {
      const double change = terminal[static_cast<std::size_t>(i)] - s.terminal[static_cast<std::size_t>(i)];
      if (change == 0) continue;
      const int node = static_cast<int>(i);
      g.set_trcap(node, g.get_trcap(node) + change);
      g.mark_node(node);
    }
    for (Index e = 0; e < nE; ++e) {
      const double w = capacity[static_cast<std::size_t>(e)];
      if (s.arcs[static_cast<std::size_t>(e)] < 0 || w == s.capacity[static_cast<std::size_t>(e)])
        continue;
      const G::arc_id a = arcOf(e), sister = g.get_next_arc(a);
      const double flow = g.get_rcap(sister);  // the sister's own capacity is 0
      const int i = edgeEnds[e] - 1, j = edgeEnds[e + nE] - 1;
      if (w >= flow) {
        g.set_rcap(a, w - flow);
      } else {
        g.set_rcap(a, 0);
        g.set_rcap(sister, w);
        g.set_trcap(i, g.get_trcap(i) + (flow - w));
        g.set_trcap(j, g.get_trcap(j) - (flow - w));
      }
      g.mark_node(i);
      g.mark_node(j);
    }
  }
  s.terminal.swap(terminal);
  s.capacity.swap(capacity);
  return true;
}

}  // namespace

MoveCutFault checkMoveCut(const double* weights, const double* edgeEnergy, std::int32_t nNodes,
                          std::int32_t nEdges) noexcept {
  const Index n = nNodes;
  for (Index i = 0; i < 2 * n; ++i)
    if (!std::isfinite(weights[i]) && !(i < n && pinned(weights, i)))
      return {MoveCutFault::weight, i};
  for (Index i = 0; i < n; ++i)
    if (!pinned(weights, i) && !std::isfinite(weights[i + n] - weights[i]))
      return {MoveCutFault::gain, i};
  for (Index e = 0; e < nEdges; ++e)
    if (!std::isfinite(pairTerm(edgeEnergy + 4 * e))) return {MoveCutFault::pairTerm, e};
  return {MoveCutFault::none, -1};
}

bool MoveCut::solve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
                    std::int32_t nNodes, std::int32_t nEdges, std::uint8_t* choice,
                    MoveCutResult* result) {
  Graph& s = *graph_;
  G& g = s.g;
  const Index n = nNodes, nE = nEdges;
  const bool kept = kept_;
  if (!kept) {
    g.reset();
    if (n > 0) g.add_node(nNodes);
  }
  std::int32_t nDropped = 0;
  bool built;
  if (s.keepFlow) {
    built = resumeCut(s, weights, edgeEnergy, edgeEnds, n, nE, &nDropped);
  } else if (kept) {
    // Capacities set in place: terminal ones formed as add_tweights forms
    // them (from 0), every arc's anew.
    for (Index i = 0; i < n; ++i) g.set_trcap(static_cast<int>(i), 0);
    built = foldedCut(
        weights, edgeEnergy, edgeEnds, n, nE, &nDropped,
        [&](Index i, double capSource, double capSink) {
          const int node = static_cast<int>(i);
          g.set_trcap(node, addTerminal(g.get_trcap(node), capSource, capSink));
        },
        [&](Index e, Index, Index, double w) {
          const G::arc_id a = g.get_first_arc() + s.arcs[static_cast<std::size_t>(e)];
          g.set_rcap(a, w);
          g.set_rcap(g.get_next_arc(a), 0);  // its sister, added right after it
        });
  } else {
    built = foldedCut(
        weights, edgeEnergy, edgeEnds, n, nE, &nDropped,
        [&](Index i, double capSource, double capSink) {
          g.add_tweights(static_cast<int>(i), capSource, capSink);
        },
        [&](Index, Index i, Index j, double w) {
          if (w > 0) g.add_edge(static_cast<int>(i), static_cast<int>(j), w, 0);
        });
  }
  if (!built) return false;
  const double flow = g.maxflow(s.keepFlow && s.solved);
  s.solved = s.solved || s.keepFlow;

  // Folded, a node on choice 1 changes the move energy by column 1 minus
  // column 2, and an edge on choices (1,2) adds w, left-out edges included.
  const double* D2 = weights + n;
  double delta = 0;
  bool anyChoice1 = false;
  for (Index i = 0; i < n; ++i) {
    const bool source = g.what_segment(static_cast<int>(i), G::SINK) == G::SOURCE;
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
  *result = {kept ? NAN : flow, nDropped, delta, anyChoice1};
  return true;
}

}  // namespace orvel
