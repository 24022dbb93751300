#include "kernels/mincut/minCutGraph.h"

#include <maxflow.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/arrays.h"

namespace orvel {

struct MinCutGraph::Graph {
  using G = maxflow::Graph_DDD;
  G g;
  // A kept structure: the position of each edge's forward arc among the
  // arcs (its sister follows it; -1 for a self-loop).
  std::vector<int> arcs;
  // With the flow kept: the terminal capacity (source minus sink) and arc
  // capacity of the last solve, and whether there was one.
  bool keepFlow = false, solved = false;
  std::vector<double> terminal, capacity;
  // A kept structure: the edges each node is the first end of (no
  // self-loop), node by node in edge order, for resolve.
  std::vector<std::int32_t> firstStart, firstEdges;
  Graph(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError)
      : g(maxNodes > 0 ? maxNodes : 1, maxEdges > 0 ? maxEdges : 1, onError) {}
};

MinCutGraph::MinCutGraph(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError)
    : graph_(new Graph(maxNodes, maxEdges, onError)), kept_(false) {}

namespace {
// Whether two edges join the same two nodes (either way round): the edges
// grouped by their smaller end, each group's larger ends marked as seen.
bool anyParallel(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges) {
  const auto count = static_cast<std::size_t>(nNodes);
  std::vector<std::int32_t> start(count + 2, 0), other(static_cast<std::size_t>(nEdges)),
      seen(count + 1, 0);
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t first = edgeEnds[e], second = edgeEnds[e + Index{nEdges}];
    if (first != second) ++start[static_cast<std::size_t>(first < second ? first : second) + 1];
  }
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (Index e = 0; e < nEdges; ++e) {
    const std::int32_t first = edgeEnds[e], second = edgeEnds[e + Index{nEdges}];
    if (first != second)
      other[static_cast<std::size_t>(
          fill[static_cast<std::size_t>(first < second ? first : second)]++)] =
          first < second ? second : first;
  }
  for (std::size_t node = 1; node <= count; ++node)
    for (std::int32_t k = start[node]; k < start[node + 1]; ++k) {
      std::int32_t& mark = seen[static_cast<std::size_t>(other[static_cast<std::size_t>(k)])];
      if (mark == static_cast<std::int32_t>(node)) return true;
      mark = static_cast<std::int32_t>(node);
    }
  return false;
}
}  // namespace

MinCutGraph::MinCutGraph(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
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
  std::vector<std::int32_t>& start = graph_->firstStart;
  start.assign(static_cast<std::size_t>(nNodes) + 1, 0);
  for (Index e = 0; e < nEdges; ++e)
    if (edgeEnds[e] != edgeEnds[e + Index{nEdges}]) ++start[static_cast<std::size_t>(edgeEnds[e])];
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  graph_->firstEdges.resize(static_cast<std::size_t>(start.back()));
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (Index e = 0; e < nEdges; ++e)
    if (edgeEnds[e] != edgeEnds[e + Index{nEdges}])
      graph_->firstEdges[static_cast<std::size_t>(
          fill[static_cast<std::size_t>(edgeEnds[e] - 1)]++)] = static_cast<std::int32_t>(e);
  for (Index e = 0; e < nEdges; ++e) {
    const int n1 = edgeEnds[e] - 1, n2 = edgeEnds[e + Index{nEdges}] - 1;
    if (n1 == n2) continue;
    graph_->arcs[static_cast<std::size_t>(e)] = g.get_arc_num();
    g.add_edge(n1, n2, 0, 0);
  }
}

MinCutGraph::~MinCutGraph() { delete graph_; }

bool MinCutGraph::keepFlow() {
  graph_->keepFlow = kept_;
  return kept_;
}

double MinCutGraph::keptFlowBytes(std::int32_t nNodes, std::int32_t nEdges) noexcept {
  // The library's node and two arcs per edge, the arc positions and the
  // capacities remembered.
  return 64.0 * nNodes + 80.0 * nEdges;
}

namespace {

using G = maxflow::Graph_DDD;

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
//   tweights(n, capSource, capSink)   the library's add_tweights calls, in
//                                    order: each node's gain, then the unary
//                                    parts of edges to a node held on choice 2
//   arc(e, n1, n2, w)                edge e's arc n1 -> n2, capacity w > 0, or
//                                    w = 0 for an edge that makes none (a
//                                    self-loop gets no call)
// Returns false, having handed nothing, when a weight or pair term is not
// finite; counts the edges left out.
template <class Tweights, class Arc>
bool foldedCut(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
               Index nNodes, Index nEdges, std::int32_t* nDropped, Tweights tweights, Arc arc) {
  const double* D2 = weights + nNodes;
  bool finite = true;
  for (Index n = 0; n < nNodes && finite; ++n)
    finite = std::isfinite(pinnedToChoice2(weights, n) ? D2[n] : D2[n] - weights[n]);
  for (Index e = 0; e < nEdges && finite; ++e) finite = std::isfinite(pairTerm(edgeEnergy + 4 * e));
  if (!finite) return false;
  for (Index n = 0; n < nNodes; ++n) {
    if (pinnedToChoice2(weights, n)) continue;
    const double gain = D2[n] - weights[n];
    if (gain > 0)
      tweights(n, gain, 0.0);
    else
      tweights(n, 0.0, -gain);
  }
  *nDropped = 0;
  for (Index e = 0; e < nEdges; ++e) {
    const Index n1 = edgeEnds[e] - 1, n2 = edgeEnds[e + nEdges] - 1;
    if (n1 == n2) continue;  // a self-loop never sees choices (1,2)
    const double w = pairTerm(edgeEnergy + 4 * e);
    if (pinnedToChoice2(weights, n1)) {
      arc(e, n1, n2, 0.0);
    } else if (pinnedToChoice2(weights, n2)) {
      // The second end stays on choice 2: w is paid exactly when the first
      // end takes choice 1, a term of that end alone.
      if (w > 0)
        tweights(n1, 0.0, w);
      else
        tweights(n1, -w, 0.0);
      arc(e, n1, n2, 0.0);
    } else {
      arc(e, n1, n2, w > 0 ? w : 0.0);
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
bool resumeCut(MinCutGraph::Graph& state, const double* weights, const double* edgeEnergy,
               const std::int32_t* edgeEnds, Index nNodes, Index nEdges, std::int32_t* nDropped) {
  G& g = state.g;
  std::vector<double> terminal(static_cast<std::size_t>(nNodes), 0.0),
      capacity(static_cast<std::size_t>(nEdges), 0.0);
  const bool built = foldedCut(
      weights, edgeEnergy, edgeEnds, nNodes, nEdges, nDropped,
      [&](Index n, double capSource, double capSink) {
        double& t = terminal[static_cast<std::size_t>(n)];
        t = addTerminal(t, capSource, capSink);
      },
      [&](Index e, Index, Index, double w) { capacity[static_cast<std::size_t>(e)] = w; });
  if (!built) return false;
  const auto arcOf = [&](Index e) {
    return g.get_first_arc() + state.arcs[static_cast<std::size_t>(e)];
  };
  if (!state.solved) {
    for (Index n = 0; n < nNodes; ++n)
      g.set_trcap(static_cast<int>(n), terminal[static_cast<std::size_t>(n)]);
    for (Index e = 0; e < nEdges; ++e) {
      if (state.arcs[static_cast<std::size_t>(e)] < 0) continue;
      const G::arc_id arc = arcOf(e);
      g.set_rcap(arc, capacity[static_cast<std::size_t>(e)]);
      g.set_rcap(g.get_next_arc(arc), 0);
    }
  } else {
    for (Index n = 0; n < nNodes; ++n) {
      const double change =
          terminal[static_cast<std::size_t>(n)] - state.terminal[static_cast<std::size_t>(n)];
      if (change == 0) continue;
      const int node = static_cast<int>(n);
      g.set_trcap(node, g.get_trcap(node) + change);
      g.mark_node(node);
    }
    for (Index e = 0; e < nEdges; ++e) {
      const double w = capacity[static_cast<std::size_t>(e)];
      if (state.arcs[static_cast<std::size_t>(e)] < 0 ||
          w == state.capacity[static_cast<std::size_t>(e)])
        continue;
      const G::arc_id arc = arcOf(e), sister = g.get_next_arc(arc);
      const double flow = g.get_rcap(sister);  // the sister's own capacity is 0
      const int n1 = edgeEnds[e] - 1, n2 = edgeEnds[e + nEdges] - 1;
      if (w >= flow) {
        g.set_rcap(arc, w - flow);
      } else {
        g.set_rcap(arc, 0);
        g.set_rcap(sister, w);
        g.set_trcap(n1, g.get_trcap(n1) + (flow - w));
        g.set_trcap(n2, g.get_trcap(n2) - (flow - w));
      }
      g.mark_node(n1);
      g.mark_node(n2);
    }
  }
  state.terminal.swap(terminal);
  state.capacity.swap(capacity);
  return true;
}

}  // namespace

bool MinCutGraph::solve(const double* weights, const double* edgeEnergy,
                        const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                        std::uint8_t* choice, MoveCutResult* result) {
  Graph& state = *graph_;
  G& g = state.g;
  const bool kept = kept_;
  if (!kept) {
    g.reset();
    if (nNodes > 0) g.add_node(nNodes);
  }
  std::int32_t nDropped = 0;
  bool built;
  if (state.keepFlow) {
    built = resumeCut(state, weights, edgeEnergy, edgeEnds, nNodes, nEdges, &nDropped);
  } else if (kept) {
    // Capacities set in place: terminal ones formed as add_tweights forms
    // them (from 0), every arc's anew.
    for (Index n = 0; n < nNodes; ++n) g.set_trcap(static_cast<int>(n), 0);
    built = foldedCut(
        weights, edgeEnergy, edgeEnds, nNodes, nEdges, &nDropped,
        [&](Index n, double capSource, double capSink) {
          const int node = static_cast<int>(n);
          g.set_trcap(node, addTerminal(g.get_trcap(node), capSource, capSink));
        },
        [&](Index e, Index, Index, double w) {
          const G::arc_id arc = g.get_first_arc() + state.arcs[static_cast<std::size_t>(e)];
          g.set_rcap(arc, w);
          g.set_rcap(g.get_next_arc(arc), 0);  // its sister, added right after it
        });
  } else {
    built = foldedCut(
        weights, edgeEnergy, edgeEnds, nNodes, nEdges, &nDropped,
        [&](Index n, double capSource, double capSink) {
          g.add_tweights(static_cast<int>(n), capSource, capSink);
        },
        [&](Index, Index n1, Index n2, double w) {
          if (w > 0) g.add_edge(static_cast<int>(n1), static_cast<int>(n2), w, 0);
        });
  }
  if (!built) return false;
  const double flow = g.maxflow(state.keepFlow && state.solved);
  state.solved = state.solved || state.keepFlow;

  // Folded, a node on choice 1 changes the move energy by column 1 minus
  // column 2, and an edge on choices (1,2) adds w, left-out edges included.
  const double* D2 = weights + nNodes;
  double delta = 0;
  bool anyChoice1 = false;
  for (Index n = 0; n < nNodes; ++n) {
    const bool source = g.what_segment(static_cast<int>(n), G::SINK) == G::SOURCE;
    choice[n] = source ? 1 : 2;
    if (source) {
      delta += weights[n] - D2[n];
      anyChoice1 = true;
    }
  }
  for (Index e = 0; anyChoice1 && e < nEdges; ++e) {
    const Index n1 = edgeEnds[e] - 1, n2 = edgeEnds[e + nEdges] - 1;
    if (n1 != n2 && choice[n1] == 1 && choice[n2] == 2) delta += pairTerm(edgeEnergy + 4 * e);
  }
  *result = {kept ? NAN : flow, nDropped, delta, anyChoice1};
  return true;
}

bool MinCutGraph::resolvable() const noexcept { return graph_->keepFlow && graph_->solved; }

bool MinCutGraph::resolve(const double* weights, const double* edgeEnergy,
                          const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                          const std::int32_t* nodes, std::int64_t nListedNodes,
                          const std::int32_t* edges, std::int64_t nListedEdges,
                          std::uint8_t* choice) {
  Graph& state = *graph_;
  G& g = state.g;
  const double* D2 = weights + nNodes;
  // The checks solve makes, over what may have changed.
  for (Index k = 0; k < nListedNodes; ++k) {
    const Index n = nodes[k];
    if (!std::isfinite(pinnedToChoice2(weights, n) ? D2[n] : D2[n] - weights[n])) return false;
  }
  for (Index k = 0; k < nListedEdges; ++k)
    if (!std::isfinite(pairTerm(edgeEnergy + 4 * Index{edges[k]}))) return false;
  // Each listed node's terminal capacity formed as foldedCut forms it (its
  // gain, then the pair terms of its edges to a node held on choice 2, in
  // edge order), then each listed edge's arc, in the order resumeCut takes
  // them, so that the graph is the one a full solve would leave.
  for (Index k = 0; k < nListedNodes; ++k) {
    const Index n = nodes[k];
    double t = 0.0;
    if (!pinnedToChoice2(weights, n)) {
      const double gain = D2[n] - weights[n];
      t = gain > 0 ? addTerminal(t, gain, 0.0) : addTerminal(t, 0.0, -gain);
      for (std::int32_t j = state.firstStart[static_cast<std::size_t>(n)];
           j < state.firstStart[static_cast<std::size_t>(n) + 1]; ++j) {
        const Index e = state.firstEdges[static_cast<std::size_t>(j)];
        if (!pinnedToChoice2(weights, edgeEnds[e + nEdges] - 1)) continue;
        const double w = pairTerm(edgeEnergy + 4 * e);
        t = w > 0 ? addTerminal(t, 0.0, w) : addTerminal(t, -w, 0.0);
      }
    }
    double& last = state.terminal[static_cast<std::size_t>(n)];
    const double change = t - last;
    last = t;
    if (change == 0) continue;
    const int node = static_cast<int>(n);
    g.set_trcap(node, g.get_trcap(node) + change);
    g.mark_node(node);
  }
  for (Index k = 0; k < nListedEdges; ++k) {
    const Index e = edges[k];
    const Index n1 = edgeEnds[e] - 1, n2 = edgeEnds[e + nEdges] - 1;
    if (state.arcs[static_cast<std::size_t>(e)] < 0) continue;  // a self-loop
    double w = 0.0;
    if (!pinnedToChoice2(weights, n1) && !pinnedToChoice2(weights, n2)) {
      const double term = pairTerm(edgeEnergy + 4 * e);
      w = term > 0 ? term : 0.0;
    }
    double& last = state.capacity[static_cast<std::size_t>(e)];
    if (w == last) continue;
    last = w;
    const G::arc_id arc = g.get_first_arc() + state.arcs[static_cast<std::size_t>(e)],
                    sister = g.get_next_arc(arc);
    const double flow = g.get_rcap(sister);
    if (w >= flow) {
      g.set_rcap(arc, w - flow);
    } else {
      g.set_rcap(arc, 0);
      g.set_rcap(sister, w);
      g.set_trcap(static_cast<int>(n1), g.get_trcap(static_cast<int>(n1)) + (flow - w));
      g.set_trcap(static_cast<int>(n2), g.get_trcap(static_cast<int>(n2)) - (flow - w));
    }
    g.mark_node(static_cast<int>(n1));
    g.mark_node(static_cast<int>(n2));
  }
  g.maxflow(true);
  for (Index n = 0; n < nNodes; ++n)
    choice[n] = g.what_segment(static_cast<int>(n), G::SINK) == G::SOURCE ? 1 : 2;
  return true;
}

namespace {
std::unique_ptr<MoveCut> makeGraph(const std::int32_t* edgeEnds, std::int32_t nNodes,
                                   std::int32_t nEdges, MoveCut::ErrorFunction onError) {
  return std::make_unique<MinCutGraph>(edgeEnds, nNodes, nEdges, onError);
}
}  // namespace

MoveCuts minCutGraphs(MoveCut::ErrorFunction onError) noexcept {
  return {makeGraph, MinCutGraph::keptFlowBytes, onError};
}

double minimumCut(const double* terminal, std::int32_t nNodes, const std::int32_t* edgeEnds,
                  const double* capacity, std::int32_t nEdges, std::uint8_t* side,
                  MoveCut::ErrorFunction onError) {
  G graph(nNodes > 0 ? nNodes : 1, nEdges > 0 ? nEdges : 1, onError);
  if (nNodes > 0) graph.add_node(nNodes);
  for (std::int32_t n = 0; n < nNodes; ++n)
    graph.add_tweights(n, terminal[n], terminal[n + Index{nNodes}]);
  for (Index e = 0; e < nEdges; ++e)
    graph.add_edge(edgeEnds[e] - 1, edgeEnds[e + nEdges] - 1, capacity[e], capacity[e + nEdges]);
  const double flow = graph.maxflow();
  for (std::int32_t n = 0; n < nNodes; ++n)
    side[n] = graph.what_segment(n, G::SINK) == G::SOURCE ? 1 : 2;
  return flow;
}

}  // namespace orvel
