#pragma once
// The part of the min-cut bindings that talks to the library: a
// double-capacity graph, and the labelling read off its minimum cut.
#include <maxflow.h>

#include "mex/gateway.h"

namespace orvel::examples {

using Graph = maxflow::Graph_DDD;

// The library reports a failed allocation through this; the host's error
// call ends the MEX call.
inline void graphError(const char* what) {
  mexErrMsgIdAndTxt("Orvel:mincut:graph", "the min-cut library failed: %s", what);
}

// Outputs 1 (nNodes x 1: 1 on the source side, 2 on the sink side; a node
// that could go either way stays on the sink side) and 2 (the flow); returns
// output 1.
inline const double* writeCut(mex::Call& call, Graph& graph, std::int32_t nNodes, double flow) {
  double* side = mex::createDouble(call, 0, nNodes, 1);
  for (std::int32_t i = 0; i < nNodes; ++i)
    side[i] = graph.what_segment(i, Graph::SINK) == Graph::SOURCE ? 1 : 2;
  *mex::createDouble(call, 1, 1, 1) = flow;
  return side;
}

}  // namespace orvel::examples
