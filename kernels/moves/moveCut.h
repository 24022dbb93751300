#pragma once
// The minimum cut of a two-label move, as the move loops see it: an
// interface, so that the family links no min-cut library itself. The
// adapter over the library (kernels/mincut/minCutGraph.h) implements it and
// is the one piece that links the library.
#include <cmath>
#include <cstdint>
#include <memory>

namespace orvel {

// What one cut gives besides each node's choice.
struct MoveCutResult {
  double flow;            // the cut's value: the move energy of the choice minus each
                          // node's smaller weight and each edge's E(1,1) (NaN for a
                          // kept structure)
  std::int32_t nDropped;  // edges whose pair term w is negative: left out of the cut
  double delta;           // move energy of the choice minus that of choice 2 everywhere,
                          // left-out edges counted with their w
  bool anyChoice1;        // some node took choice 1
};

// An s-t graph that cuts folded moves; choice 1 is the source side, choice
// 2 the sink side.
class MoveCut {
 public:
  // The library's allocation failure; must not return (the library would
  // end the process): a gateway passes a function that raises the host's
  // error.
  using ErrorFunction = void (*)(const char* what);
  virtual ~MoveCut() = default;

  // The cut of a move whose edge energies foldEdgeEnergies folded into
  // weights:
  //   weights     nNodes x 2 folded node energies; column 1 may be +Inf, a
  //               choice 1 that node cannot take (it stays on choice 2 and its
  //               edges' pair terms fall on the other end), every other weight
  //               finite, and so each other node's gain D(n,2) - D(n,1)
  //   edgeEnergy  4*nEdges energies before the fold, per edge (1,1), (2,1),
  //               (1,2), (2,2); w = ((E(1,2) + E(2,1)) - E(1,1)) - E(2,2) must
  //               be finite
  //   edgeEnds    nEdges x 2, 1-based end nodes in 1..nNodes; a self-loop
  //               never sees choices (1,2) and is skipped
  //   choice      nNodes entries written, 1 or 2; a node free to go either way
  //               takes 2
  // nNodes and nEdges at most the graph's. Returns false, with nothing
  // solved and choice unwritten, when a weight or a pair term is not as above.
  // Node gains D(n,2) - D(n,1) go to the source (positive) or the sink, and
  // edges with w > 0 become arcs from their first end to their second.
  virtual bool solve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
                     std::int32_t nNodes, std::int32_t nEdges, std::uint8_t* choice,
                     MoveCutResult* result) = 0;

  // From now on each solve resumes from the previous one's flow and search
  // trees (a dynamic cut): only the capacities that differ are changed, and
  // the search goes on from there. The cut is a minimum cut of the same
  // graph, but where several cuts tie it may take another one than a fresh
  // solve. Only for a kept structure: elsewhere each solve stays a fresh
  // one. Returns whether the flow is kept.
  virtual bool keepFlow() = 0;

  // With the flow kept and a solve made: solves again where only some
  // inputs differ from the last solve's, touching only those. nodes lists
  // (ascending, 0-based) every node whose row of weights may differ, or whose
  // edges' energies may (the ends of the edges listed), edges (ascending)
  // every edge whose energies may; column 1 of weights is the last solve's
  // everywhere. choice is written for every node as solve writes it, bit for
  // bit what solve would give; result is not written. Returns false, with
  // nothing solved, when a listed weight or pair term is not as solve needs.
  // Only when resolvable().
  virtual bool resolve(const double* weights, const double* edgeEnergy,
                       const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
                       const std::int32_t* nodes, std::int64_t nListedNodes,
                       const std::int32_t* edges, std::int64_t nListedEdges,
                       std::uint8_t* choice) = 0;
  virtual bool resolvable() const noexcept = 0;
};

// Where a move loop gets its graphs from (the adapter's minCutGraphs):
//   make           a graph of these edges, built once, that each solve (with
//                  the same edgeEnds, nNodes and nEdges) only re-weights; may
//                  throw std::bad_alloc
//   keptFlowBytes  about the bytes a graph with flow kept takes
//   onError        handed to every graph made
struct MoveCuts {
  std::unique_ptr<MoveCut> (*make)(const std::int32_t* edgeEnds, std::int32_t nNodes,
                                   std::int32_t nEdges, MoveCut::ErrorFunction onError);
  double (*keptFlowBytes)(std::int32_t nNodes, std::int32_t nEdges) noexcept;
  MoveCut::ErrorFunction onError;
};

// The first entry that solve refuses: 0-based position in weights (weight),
// node number (gain: both weights finite, their difference not) or edge
// number (pairTerm), or -1 with kind none.
struct MoveCutFault {
  enum Kind { none, weight, gain, pairTerm } kind;
  std::int64_t position;
};
MoveCutFault checkMoveCut(const double* weights, const double* edgeEnergy, std::int32_t nNodes,
                          std::int32_t nEdges) noexcept;

// Choice 1 of a node whose column 1 of the folded weights is +Inf cannot be
// taken.
inline bool pinnedToChoice2(const double* weights, std::int64_t n) noexcept {
  return weights[n] == HUGE_VAL;
}

// The pair term of an edge's four energies (1,1), (2,1), (1,2), (2,2): paid
// when the first end takes choice 1 and the second choice 2.
inline double pairTerm(const double* four) noexcept {
  return ((four[2] + four[1]) - four[0]) - four[3];
}

}  // namespace orvel
