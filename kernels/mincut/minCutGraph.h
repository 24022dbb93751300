#pragma once
// The adapter to the min-cut library (Debian's libmaxflow): the one piece of
// Orvel that includes the library's header and links it. Everything else
// cuts through the MoveCut interface (kernels/moves/moveCut.h).
#include <cstdint>
#include <memory>

#include "kernels/moves/moveCut.h"

namespace orvel {

// A MoveCut over the library's s-t graph, whose memory is kept from one move
// to the next: the library's node and arc arrays are allocated once for the
// largest move and reset, not freed, between solves.
//
// The library allocates with malloc and reports a failure to onError, which
// must not return. A solve is the same with a fresh graph or a reused one:
// reset leaves no state behind.
class MinCutGraph final : public MoveCut {
 public:
  // Each solve builds its graph afresh in the kept memory (the library's
  // reset), for any edges up to the sizes given.
  MinCutGraph(std::int32_t maxNodes, std::int32_t maxEdges, ErrorFunction onError);
  // The graph of these edges, built once: an arc pair for every edge but a
  // self-loop. Each solve, which must pass the same edgeEnds, nNodes and
  // nEdges (a move loop's graph is the same every move), only sets the
  // capacities; an arc of no capacity stands where a fresh graph has none,
  // and none is searched, so the cut is the same bit for bit. (Where two
  // edges join the same two nodes an idle arc could still order the orphans
  // differently, so such a graph is rebuilt for each solve instead.) The
  // library's flow is not valid after capacities are set: solve reports it
  // as NaN when the structure is kept.
  MinCutGraph(const std::int32_t* edgeEnds, std::int32_t nNodes, std::int32_t nEdges,
              ErrorFunction onError);
  ~MinCutGraph() override;
  MinCutGraph(const MinCutGraph&) = delete;
  MinCutGraph& operator=(const MinCutGraph&) = delete;

  bool solve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
             std::int32_t nNodes, std::int32_t nEdges, std::uint8_t* choice,
             MoveCutResult* result) override;
  // With the flow kept, an arc cut below its flow hands the surplus to its
  // ends' terminals (which shifts every cut by one constant) and the nodes
  // whose capacities changed are marked for the search.
  bool keepFlow() override;
  bool resolve(const double* weights, const double* edgeEnergy, const std::int32_t* edgeEnds,
               std::int32_t nNodes, std::int32_t nEdges, const std::int32_t* nodes,
               std::int64_t nListedNodes, const std::int32_t* edges, std::int64_t nListedEdges,
               std::uint8_t* choice) override;
  bool resolvable() const noexcept override;
  // Bytes a graph with flow kept takes, about, for these sizes.
  static double keptFlowBytes(std::int32_t nNodes, std::int32_t nEdges) noexcept;

  struct Graph;  // the library's graph and what is kept of it (minCutGraph.cpp)

 private:
  Graph* graph_;
  bool kept_;
};

// The move loops' source of graphs: MinCutGraph's kept structure.
MoveCuts minCutGraphs(MoveCut::ErrorFunction onError) noexcept;

// The minimum s-t cut of an explicit graph, straight from the library:
//   terminal  nNodes x 2 finite capacities from the source (column 1) and to
//             the sink (column 2)
//   edgeEnds  nEdges x 2, 1-based end nodes, no self-loop
//   capacity  nEdges x 2 finite capacities >= 0, of the arc from the first
//             end to the second (column 1) and back (column 2)
//   side      nNodes entries written: 1 on the source side, 2 on the sink
//             side (a node that could go either way stays on the sink side)
// Returns the flow.
double minimumCut(const double* terminal, std::int32_t nNodes, const std::int32_t* edgeEnds,
                  const double* capacity, std::int32_t nEdges, std::uint8_t* side,
                  MoveCut::ErrorFunction onError);

}  // namespace orvel
