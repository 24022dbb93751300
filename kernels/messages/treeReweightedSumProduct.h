#pragma once
#include <cstdint>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/threadUse.h"
#include "core/runReport.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/messageArrays.h"

namespace orvel {

// Tree-reweighted sum-product: loopySumProduct (kernels/messages/loopySumProduct.h)
// with a weight w(e) > 0 per edge (its edge appearance probability) that
// enters every message, the beliefs, the edge beliefs and log Z. For weights
// that are the edge appearance probabilities of a distribution over spanning
// trees (of a forest: of its spanning forests), the converged logZ is the
// tree-reweighted upper bound on the log partition function, and the beliefs
// are the pseudo-marginals that attain it.
//
//   edgeWeights  nEdges weights, read by edge number (read); a self-loop's
//                weight is never read
//   model, maxIter, damping, out, scratch   as for loopySumProduct, and in
//                scratch:
//   work         (2 + degree) * maxState doubles, with degree =
//                longestGroup(V, nNodes): the weighted factors of a turn
//   columns      degree entries: a turn's incoming columns
//   cancel, threads   as for loopySumProduct
//
// The sweeps are those of loopySumProduct on its loop-free model (self-loops
// taken into their nodes the same way), with its lifts and its damping, except
// that when node n sends along edge e its product is the (lifted) potential
// times pow(message into n along e', w(e')) for every other edge e' of its
// group, in order, divided where e stands by pow(message into n along e,
// 1 - w(e)) (skipped when 1 - w(e) is 0), each step lifted; the candidates are
// product(t) * pow(edgePot, 1 / w(e)), summed over t in ascending order; a
// belief multiplies pow(message, w(e)) over the node's edges, lifted after
// each. Powers are std::pow's bits, skipped where the base is 1 or the
// exponent 1.
//
// Edge beliefs: as loopySumProduct's, with A(s1) the first end's potential
// times pow(message, w(e')) along every other edge e' and divided, at e's
// place, by pow(message along e, 1 - w(e)) unless that exponent is 0 (each
// step lifted, the whole scaled to [1, 2) as there), and edgeBel(s1, s2, e) =
// (A(s1) * pow(edgePot(s1, s2, e), 1 / w(e))) * B(s2), normalised the same way.
//
// logZ: loopySumProduct's sum with d(n) the sum of w(e) over the places of n
// in E (self-loops not counted, in incidence order, from 0) and the edge term
//   edgeBel * log edgePot - w(e) * (edgeBel * log edgeBel).
// That is the energy of the beliefs plus the tree-reweighted entropy: node
// entropies weighted 1 - d(n), edge entropies weighted w(e).
//
// With every weight 1 every result equals loopySumProduct's bit for bit.
RunReport treeReweightedSumProduct(const PairwiseModel& model, const double* edgeWeights,
                                   std::int32_t maxIter, double damping, const Marginals& out,
                                   const MessageScratch& scratch, const Cancel& cancel = {},
                                   ThreadUse threads = {}) noexcept;

// The same on the model's arrays one by one.
RunReport treeReweightedSumProduct(const double* nodePot, const double* edgePot,
                                   const std::int32_t* edgeEnds, const std::int32_t* nStates,
                                   const std::int32_t* V, const std::int32_t* E,
                                   const double* edgeWeights, std::int32_t nNodes,
                                   std::int32_t maxState, std::int32_t nEdges,
                                   std::int32_t maxIter, double* nodeBel, double* edgeBel,
                                   double* logZ, double* belief, double* oldMessages,
                                   double* messages, double* nodeProd, double* work,
                                   Index* columns, const Cancel& cancel = {},
                                   ThreadUse threads = {}, double damping = 0) noexcept;

}  // namespace orvel
