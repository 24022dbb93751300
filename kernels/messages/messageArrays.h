#pragma once
// The scratch every message-passing kernel takes and the outputs of the
// sum-product kernels (layouts, and what each kernel needs, in
// kernels/messages/loopyMaxProduct.h and the other kernels' headers).
#include "core/arrays.h"

namespace orvel {

struct MessageScratch {
  double* belief;       // maxState x nNodes, anything on entry
  double* oldMessages;  // maxState x 2*nEdges, anything on entry
  double* messages;     // maxState x 2*nEdges, anything on entry
  double* nodeProd;     // maxState, zero on entry
  // Only the kernels that say so read these; null for the others.
  double* work = nullptr;
  Index* columns = nullptr;
};

struct Marginals {
  double* nodeBel;  // nNodes x maxState
  double* edgeBel;  // maxState x maxState x nEdges
  double* logZ;     // one double
};

}  // namespace orvel
