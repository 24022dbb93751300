#pragma once
// The minimum cut of a two-label move, over the maxflow library's s-t graph.
#include <cstdint>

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

// An s-t graph whose memory is kept from one move to the next: the library's
// node and arc arrays are allocated once for the largest move and reset, not
// freed, between solves. Choice 1 is the source side, choice 2 the sink side.
//
// The library allocates with malloc and reports a failure to onError, which
// must not return (the library would end the process); a gateway passes a
// function that raises the host's error. A solve is the same with a fresh
// graph or a reused one: reset leaves no state behind.
class MoveCut {
 public:
  using ErrorFunction = void (*)(const char* what);
  // Each solve builds its graph afresh in the kept memory (the library's
  // reset), for any edges up to the sizes given.
  MoveCut(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError);
  // The graph of these edges, built once: an arc pair for every edge but a
  // self-loop. Each solve, which must pass the same edgeEnds, nNodes and
  // nEdges (a move loop's graph is the same every move), only sets the
  // capacities; an arc of no capacity stands where a fresh graph has none,
  // and none is searched, so the cut is the same bit for bit. (Where two
  // edges join the same two nodes an idle arc could still order the orphans
  // differently, so such a graph is rebuilt for each solve instead.) The
  // library's flow is not valid after capacities are set: solve reports it
  // as NaN when the structure is kept.
  MoveCut(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
          ErrorFunction onError);
  ~MoveCut();
  MoveCut(const MoveCut&) = delete;
  MoveCut& operator=(const MoveCut&) = delete;

  // The cut of a move whose edge energies foldEdgeEnergies folded into
  // weights:
  //   weights     nNodes x 2 folded node energies; column 1 may be +Inf, a
  //               choice 1 that node cannot take (it stays on choice 2 and its
  //               edges' pair terms fall on the other end), every other weight
  //               finite, and so each other node's gain D(i,2) - D(i,1)
  //   edgeEnergy  4*nEdges energies before the fold, per edge (1,1), (2,1),
  //               (1,2), (2,2); w = ((E(1,2) + E(2,1)) - E(1,1)) - E(2,2) must
  //               be finite
  //   edgeEnds    nEdges x 2, 1-based end nodes in 1..nNodes; a self-loop
  //               never sees choices (1,2) and is skipped
  //   choice      nNodes entries written, 1 or 2; a node free to go either way
  //               takes 2
  // nNodes and nEdges at most the constructor's. Returns false, with nothing
  // solved and choice unwritten, when a weight or a pair term is not as above.
  // Node gains D(i,2) - D(i,1) go to the source (positive) or the sink, and
  // edges with w > 0 become arcs from their first end to their second.
  bool solve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
             std::int32_t nNodes, std::int32_t nEdges, std::uint8_t* choice,
             MoveCutResult* result);

  // From now on each solve resumes from the previous one's flow and search
  // trees (a dynamic cut): only the capacities that differ are changed (an
  // arc cut below its flow hands the surplus to its ends' terminals, which
  // shifts every cut by one constant), their nodes marked, and the search
  // goes on from there. The cut is a minimum cut of the same graph, but
  // where several cuts tie it may take another one than a fresh solve.
  // Only for a kept structure: elsewhere each solve stays a fresh one.
  // Returns whether the flow is kept.
  bool keepFlow();
  // Bytes a graph with flow kept takes, about, for these sizes.
  static double keptFlowBytes(std::int32_t nNodes, std::int32_t nEdges) noexcept;

  struct Graph;  // the library's graph and what is kept of it (moveCut.cpp)

 private:
  Graph* graph_;
  bool kept_;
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

// The pair term of an edge's four energies (1,1), (2,1), (1,2), (2,2): paid
// when the first end takes choice 1 and the second choice 2.
inline double pairTerm(const double* E) noexcept { return ((E[2] + E[1]) - E[0]) - E[3]; }

}  // namespace orvel
