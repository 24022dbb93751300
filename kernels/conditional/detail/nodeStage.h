#pragma once
// Node-by-node walks of nodeMap and nodeFeatures, shared by the likelihood
// gradient and the pseudo-likelihood kernels.
//
// A node's map entries lie nNodes apart (state) and nNodes*maxState apart
// (feature): when nNodes is a multiple of 1024 they all fall into one cache
// set, and a walk that reads them node by node misses the first-level cache
// on nearly every entry. NodeStage copies the entries and feature values of a
// block of consecutive nodes into a small fixed buffer on the stack, reading
// each source line once, so the walk reads them contiguously; the order in
// which the caller updates anything is unchanged. A model whose node needs
// more than the buffer is walked in the original arrays, and so is one whose
// entries spread over the cache sets anyway (copying would only cost).
#include <cstdint>

#include "core/arrays.h"
#include "kernels/conditional/conditionalModel.h"

namespace orvel::conditional {

struct NodeStage {
  static constexpr Index mapCapacity = 2048, featureCapacity = 1024, largestBlock = 64;

  const std::int32_t* nodeMap;
  const double* nodeFeatures;
  Index nNodes, maxState, nInstances, nFeatures, i;
  Index block;          // nodes per load; 0: read the original arrays
  Index begin = 0, end = 0;
  Index mapStride, featureStride;  // between states / features of one node
  std::int32_t mapBuffer[mapCapacity];
  double featureBuffer[featureCapacity];

  // Whether `count` entries `stride` bytes apart fill more than 4 distinct
  // lines of one set of a first-level cache of 64 sets of 64-byte lines (as
  // on every current x86 core).
  static bool crowded(Index count, Index stride) noexcept {
    if (count * stride <= 4 * 64 * 64) return false;  // spans 4 lines per set at most
    int lines[64] = {};
    Index last = -1;
    for (Index k = 0; k < count; ++k) {
      const Index line = k * stride / 64;
      if (line == last) continue;
      last = line;
      if (++lines[line % 64] > 4) return true;
    }
    return false;
  }

  // The node walk of instance i (0-based) of model m.
  NodeStage(const ConditionalModel& m, Index i) noexcept
      : nodeMap(m.nodeMap), nodeFeatures(m.nodeFeatures), nNodes(m.nNodes), maxState(m.maxState),
        nInstances(m.nInstances), nFeatures(m.nNodeFeatures), i(i) {
    const Index perNode = maxState * nFeatures;
    const bool worth = crowded(perNode, nNodes * Index{sizeof(std::int32_t)}) ||
                       crowded(nFeatures, nInstances * Index{sizeof(double)});
    block = !worth ? 0 : perNode == 0 ? largestBlock : mapCapacity / perNode;
    if (block > largestBlock) block = largestBlock;
    if (nFeatures > 0 && block > featureCapacity / nFeatures) block = featureCapacity / nFeatures;
    mapStride = block > 0 ? block : nNodes;
    featureStride = block > 0 ? 1 : nInstances;
    if (block == 0) end = nNodes;  // never loads
  }

  // Stages the block that starts at node n (called when n reaches end).
  void load(Index n) noexcept {
    begin = n;
    end = n + block < nNodes ? n + block : nNodes;
    const Index count = end - begin;
    for (Index k = 0; k < maxState * nFeatures; ++k) {
      const std::int32_t* from = nodeMap + begin + nNodes * k;
      std::int32_t* to = mapBuffer + block * k;
      for (Index j = 0; j < count; ++j) to[j] = from[j];
    }
    for (Index j = 0; j < count; ++j) {
      const double* from = nodeFeatures + i + nInstances * nFeatures * (begin + j);
      for (Index f = 0; f < nFeatures; ++f) featureBuffer[nFeatures * j + f] = from[nInstances * f];
    }
  }

  // Entry (s, f) of node n at map(n)[mapStride * (s + maxState*f)]; feature f at
  // features(n)[featureStride * f].
  const std::int32_t* map(Index n) const noexcept {
    return block > 0 ? mapBuffer + (n - begin) : nodeMap + n;
  }
  const double* features(Index n) const noexcept {
    return block > 0 ? featureBuffer + nFeatures * (n - begin)
                     : nodeFeatures + i + nInstances * nFeatures * n;
  }
};

}  // namespace orvel::conditional
