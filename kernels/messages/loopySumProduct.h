#pragma once
#include <cstdint>

#include "core/cancel.h"
#include "core/threadUse.h"
#include "core/runReport.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/messageArrays.h"

namespace orvel {

// Loopy sum-product (belief propagation) in the probability domain: node and
// edge marginals of a pairwise model and the Bethe estimate of its log
// partition function; exact on trees and forests once the sweeps converge.
//
// Inputs as for loopyMaxProduct (kernels/messages/loopyMaxProduct.h): model,
// maxIter; damping below.
// Outputs (Marginals; written; zero on entry):
//   nodeBel   nNodes x maxState: row n is node n's marginal over its
//             nStates(n) states, summing to 1; entries beyond stay 0
//   edgeBel   maxState x maxState x nEdges: (s1, s2, e) is the marginal of
//             edge e with its first end in state s1 and its second in s2
//             (the axes of edgePot), summing to 1 over the ends' states;
//             entries beyond them stay 0
//   logZ      one double: the Bethe log partition function of the final
//             beliefs (below)
// Scratch: belief, oldMessages, messages and nodeProd as for loopyMaxProduct
// (nodeProd zero on entry, the others anything); work, maxState doubles (used
// once the sweeps are done); columns not read.
// cancel and the report as for loopyMaxProduct.
//
// The schedule, the in-place updates, the normalisation of every message and
// the stop rule are loopyMaxProduct's; each message entry is the sum over the
// sender's states t, in ascending order and starting from the candidate of
// t = 0, of prod(t) * edgePot. Underflow is kept away by exact rescaling, so
// that potentials anywhere in 1e-300..1 give no NaN: a running product (a
// sender's, a belief's) whose largest entry is below 2^-64 after it starts or
// after any factor is multiplied by the power of two that brings that entry
// into [1, 2), at most 2^600 at a time until the entry is no longer below
// 2^-64. Such a scaling changes no bit of a normalised message or
// belief that the unscaled arithmetic forms without underflow.
//
// Self-loops: a self-loop's table acts only through its diagonal on its one
// node. Before the sweeps, each node's potential row is multiplied by the
// diagonal edgePot(s, s, e) of each of its self-loops, in incidence order and
// each loop once, the row lifted as a running product after it starts and
// after each factor; the sweeps, beliefs, edge beliefs and logZ then run on
// that row and on the incidence lists without the self-loops (their message
// columns keep their initial values and count in the stop rule). A self-loop's
// edge belief is the diagonal matrix of its node's belief. This copy of the
// rows and lists is made with the C++ allocator only when there are
// self-loops; without the memory the report says outOfMemory and nothing is
// written.
//
// Edge beliefs, edge by edge in ascending order: with A(s1) the product of
// nodePot of the first end a and its incoming messages along all edges but e
// (incidence order, lifted as above), B(s2) the same at the second end, each
// then scaled by the power of two that brings its largest entry into [1, 2):
// edgeBel(s1, s2, e) = (A(s1) * edgePot(s1, s2, e)) * B(s2), normalised by
// its sum taken with s2 outer and s1 inner, both ascending.
//
// logZ, with d(n) the number of places of node n in E (self-loops not
// counted) and b * log x taken as 0 where b is 0: one double starting at 0,
// to which are added for each node in ascending order and each of its states
// in ascending order
//   (nodeBel * log nodePot [+ nodeBel * log edgePot(s, s, l) for each
//    self-loop l of the node, in incidence order]) + (d(n) - 1) * (nodeBel * log nodeBel)
// and then for each edge but self-loops in ascending order, s2 outer and s1
// inner, as each edge belief is normalised,
//   edgeBel * log edgePot - 1 * (edgeBel * log edgeBel).
// Every result is bit for bit that of the plain transcription in
// tests/reference (a NaN's sign and payload aside).
//
// damping: 0 (the default) or in (0, 1): each new message, once normalised,
// is stored as (1 - damping) * new + damping * old, with old the message it
// replaces (the initial one in the first sweep), left to right and not
// normalised again; the stop rule sees the stored messages. work then also
// holds the old message of one of more than 64 entries. With 0 nothing is
// mixed and the results are those of the undamped sweeps.
//
// threads: the sweeps and node beliefs on up to that many threads, with the
// same bits, as for loopyMaxProduct; the edge beliefs and logZ on the
// caller's thread.
RunReport loopySumProduct(const PairwiseModel& model, std::int32_t maxIter, double damping,
                          const Marginals& out, const MessageScratch& scratch,
                          const Cancel& cancel = {}, ThreadUse threads = {}) noexcept;

// The same on the model's arrays one by one.
RunReport loopySumProduct(const double* nodePot, const double* edgePot,
                          const std::int32_t* edgeEnds, const std::int32_t* nStates,
                          const std::int32_t* V, const std::int32_t* E, std::int32_t nNodes,
                          std::int32_t maxState, std::int32_t nEdges, std::int32_t maxIter,
                          double* nodeBel, double* edgeBel, double* logZ, double* belief,
                          double* oldMessages, double* messages, double* nodeProd,
                          double* work, const Cancel& cancel = {}, ThreadUse threads = {},
                          double damping = 0) noexcept;

}  // namespace orvel
