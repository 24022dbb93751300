#pragma once
#include <cstdint>

#include "core/arrays.h"
#include "core/cancel.h"
#include "core/threadUse.h"
#include "core/runReport.h"
#include "kernels/graph/pairwiseModel.h"
#include "kernels/messages/messageArrays.h"

namespace orvel {

// Tree-reweighted max-product decoding: loopyMaxProduct with a weight w(e) > 0
// per edge (its edge appearance probability) that enters every message.
//
//   edgeWeights  nEdges weights, read by edge number (read)
//   model, maxIter, nodeBel, scratch   as for loopyMaxProduct
//                (kernels/messages/loopyMaxProduct.h), and in scratch:
//   work         (1 + degree) * maxState doubles, with degree =
//                longestGroup(V, nNodes): the weighted factors of a turn
//   columns      degree entries: a turn's incoming columns
//   cancel       asked before each sweep, as for loopyMaxProduct
//   threads      the most threads the call may use, as for loopyMaxProduct
//
// When node n sends along edge e, its product is nodePot(n, :) times
// pow(message into n along e', w(e')) for every other edge e' of its group, in
// order, divided where e stands by pow(message into n along e, 1 - w(e)); the
// candidates are product(t) * pow(edgePot, 1 / w(e)), maximised, normalised and
// stored as in loopyMaxProduct; a belief multiplies pow(message, w(e)) over
// all the node's edges. Powers are std::pow. With every weight 1 the results
// equal loopyMaxProduct's bit for bit; the report is loopyMaxProduct's.
RunReport treeReweightedMaxProduct(const PairwiseModel& model, const double* edgeWeights,
                                   std::int32_t maxIter, double* nodeBel,
                                   const MessageScratch& scratch, const Cancel& cancel = {},
                                   ThreadUse threads = {}) noexcept;

// The same on the model's arrays one by one.
RunReport treeReweightedMaxProduct(const double* nodePot, const double* edgePot,
                                   const std::int32_t* edgeEnds, const std::int32_t* nStates,
                                   const std::int32_t* V, const std::int32_t* E,
                                   const double* edgeWeights, std::int32_t nNodes,
                                   std::int32_t maxState, std::int32_t nEdges,
                                   std::int32_t maxIter, double* nodeBel, double* belief,
                                   double* oldMessages, double* messages, double* nodeProd,
                                   double* work, Index* columns, const Cancel& cancel = {},
                                   ThreadUse threads = {}) noexcept;

// Largest V(n+1) - V(n): the most edges listed under one node.
std::int32_t longestGroup(const std::int32_t* V, std::int32_t nNodes) noexcept;

}  // namespace orvel
