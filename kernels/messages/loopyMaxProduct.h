#pragma once
#include <cstdint>

#include "core/cancel.h"
#include "core/threadUse.h"
#include "core/runReport.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/messageArrays.h"

namespace orvel {

// Loopy max-product decoding in the probability domain: normalised node
// beliefs of a pairwise model.
//
// Inputs (read only):
//   model     the pairwise model with its incidence index
//             (kernels/graph/pairwiseModel.h)
//   maxIter   largest number of sweeps; 0 or less runs none
// Output (written; zero on entry):
//   nodeBel   nNodes x maxState: row n is node n's belief over its nStates(n)
//             states, summing to 1; entries beyond nStates(n) stay 0
// Scratch (MessageScratch; nodeProd zero on entry; belief, oldMessages and
// messages may hold anything, every entry being written before it is read;
// work and columns are not read):
//   belief       maxState x nNodes: each node's belief product; during the
//                sweeps, when state counts differ, the node's running product
//   oldMessages  maxState x 2*nEdges: the table after the sweep before, made
//                (by replaying the sweeps so far) only when the change of a
//                sweep is too close to the tolerance to decide otherwise;
//                else scratch for a message of more than 64 states
//   messages     maxState x 2*nEdges: column e is the message along edge e into
//                its second end, column nEdges+e the one into its first end
//   nodeProd     maxState
// No other memory is taken.
//
// Messages start uniform over the receiver's states. A sweep visits the nodes
// in ascending order and each node sends along its edges in incidence order:
// the product of its potential and its other incoming messages (edges compared
// by number, so a self-loop skips both its places), maximised against the edge
// potential in order of the sender's state with a strict comparison (a NaN
// candidate never wins, a NaN first candidate stays), then normalised; the new
// message replaces the old one at once. After each sweep the summed absolute
// change of all entries, taken row by row, ends the loop when below 0.0001.
//
// cancel is asked before each sweep, on the caller's thread; when it asks to
// stop, the kernel forms the beliefs of the messages so far and says so in its
// report (RunReport: iterations are the sweeps run, converged whether the stop
// rule was met, cancelled whether cancel asked to stop).
//
// threads: the most threads the call may use, the caller's among them
// (configuredThreadCount() in the plug-ins; see core/threadUse.h). A sweep then
// runs level by level of the order "a before b for every edge a < b" (levels
// of nodes that share no edge, a barrier between them), with exactly the
// operations of the sequential sweep: the results are the same bits for every
// count. Models
// too small to gain run on the caller's thread, as do calls for which the
// threads or their memory (about 4 bytes a node, a few hundred bytes a
// thread, taken by the kernel itself) are not to be had. No thread outlives
// the call; the workers call nothing but the kernel's own code.
//
// Every result is bit for bit that of the plain transcription of these steps
// (tests/reference), except that a NaN may carry another sign or payload. The
// work differs: a sender's product is extended from a running prefix, equal
// state counts of 2, 3, 4, 5, 8 or 16 are compiled separately, and the change
// is summed while messages are stored; the specified row-by-row sum is formed
// only when that sum's rounding bound straddles the tolerance.
RunReport loopyMaxProduct(const PairwiseModel& model, std::int32_t maxIter, double* nodeBel,
                          const MessageScratch& scratch, const Cancel& cancel = {},
                          ThreadUse threads = {}) noexcept;

// The same on the model's arrays one by one.
RunReport loopyMaxProduct(const double* nodePot, const double* edgePot,
                            const std::int32_t* edgeEnds, const std::int32_t* nStates,
                            const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                            std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                            double* nodeBel, double* belief, double* oldMessages,
                            double* messages, double* nodeProd,
                            const Cancel& cancel = {}, ThreadUse threads = {}) noexcept;

}  // namespace orvel
