#pragma once
// The two forms of model the move loops read.
#include <cstdint>

#include "core/arrays.h"
#include "core/runReport.h"
#include "kernels/energy/compactModel.h"

namespace orvel {

// A model in potentials, as the other Orvel kernels read it: energies are -log p,
// taken of the entries read.
//   nodePot   nNodes x maxState, entries in (0, Inf)
//   edgePot   maxState x maxState x nEdges, entries in (0, Inf); first axis
//             the state of edgeEnds(e,1)
//   edgeEnds  nEdges x 2, 1-based end nodes
struct PotentialModel {
  const double* nodePot;
  const double* edgePot;
  const std::int32_t* edgeEnds;
  std::int32_t nNodes, maxState, nEdges;
};

// The compact energy model is kernels/energy/compactModel.h's CompactModel,
// checked by its checkCompactModel; the move loops read nodeEnergy,
// edgeTables, edgeTable, edgeWeight and edgeEnds, and take every node to have
// maxState states (nStates may be null there).

// The first entry of a table of potentials outside (0, Inf), or -1.
Index firstBadPotential(const double* p, Index count) noexcept;

// A series of energies that grows as a loop runs, in memory of its own
// (released with it); a loop that cannot grow it ends with outOfMemory.
class EnergySeries {
 public:
  EnergySeries() noexcept = default;
  ~EnergySeries();
  EnergySeries(const EnergySeries&) = delete;
  EnergySeries& operator=(const EnergySeries&) = delete;

  // Appends x; false, with the series unchanged, when memory runs out.
  bool push(double x) noexcept;
  void clear() noexcept { size_ = 0; }
  Index size() const noexcept { return size_; }
  const double* data() const noexcept { return data_; }
  double operator[](Index k) const noexcept { return data_[k]; }

 private:
  double* data_ = nullptr;
  Index size_ = 0, capacity_ = 0;
};

// What a move loop records: the energy after each move tried (moves) and
// the start energy, then the energy after each sweep (sweeps), each kept by
// adding the accepted moves' energy changes.
struct MoveTrace {
  EnergySeries moves, sweeps;
};

// The potential form finds the distinct edge tables of a model once per call
// and makes their energies once, when there are at most sharedTableLimit of
// them: sharedTableCapacity doubles of scratch (0 for tables too wide).
constexpr int sharedTableLimit = 64;
Index sharedTableCapacity(std::int32_t maxState) noexcept;

// Scratch of a move loop, zero-filled or not, owned by the caller:
//   nodeEnergy  nNodes*maxState doubles (potential form; unused by the compact form)
//   edgeTable   nEdges int32 (potential form)
//   tableEnergy sharedTableCapacity(maxState) doubles (potential form; may be
//               null when that is 0)
//   moveNode    2*nNodes doubles
//   moveEdge    4*nEdges doubles
//   labels      nNodes int32
//   choice      nNodes bytes
//   exhausted   maxState bytes (alpha-expansion) or maxState^2 (expansion-shrink)
struct MoveLoopScratch {
  double* nodeEnergy;
  std::int32_t* edgeTable;
  double* tableEnergy;
  double* moveNode;
  double* moveEdge;
  std::int32_t* labels;
  std::uint8_t* choice;
  std::uint8_t* exhausted;
};

// How the expansion loop treats an edge whose move term a cut cannot carry
// (pair term w = E(1,2) + E(2,1) - E(1,1) - E(2,2) < 0, in a non-metric
// model):
//   truncate false  the edge is left out of the cut and the move made when
//                   its true change, that edge counted, is negative
//   truncate true   the larger of E(1,2) and E(2,1) is raised until w >= 0,
//                   so the cut carries an energy that is nowhere below the
//                   model's and equal to it on the current labelling; the
//                   move is made when its change in the model's energy is
//                   negative, so the energy never rises
//   keepFlow true   each state's move resumes from the flow and search trees
//                   its last cut left (MoveCut::keepFlow), for as many states
//                   as keptFlowBudget holds graphs of this size; the rest
//                   share one graph solved afresh
//   shrinkKeepsFlow the expansion-shrink loop's one graph keeps its flow
//                   from each move to the next (false: each cut afresh)
//   report          called after each sweep (0 for the start) with the
//                   energy the trace holds then, on the loop's own thread
struct SweepProgress {
  void (*call)(void* context, std::int32_t sweep, double energy) = nullptr;
  void* context = nullptr;
  void operator()(std::int32_t sweep, double energy) const {
    if (call) call(context, sweep, energy);
  }
};
struct MoveLoopOptions {
  bool truncate = false;
  bool keepFlow = false;
  bool shrinkKeepsFlow = true;
  SweepProgress report{};
};
constexpr double keptFlowBudget = 1024.0 * 1024.0 * 1024.0;  // bytes

// A move loop reports how it ended in a RunReport (core/runReport.h):
// iterations the sweeps run; converged when it stopped because no move could
// lower the energy; cancelled, notFinite (with s1, s2 the 0-based states of
// the move whose cut weights were not finite, s1 = s2 = s for an expansion)
// or outOfMemory (the trace could not grow) when it ended early; and, when
// none of those, energy, that of the final labelling (summed afresh, not the
// trace's running sum).

}  // namespace orvel
