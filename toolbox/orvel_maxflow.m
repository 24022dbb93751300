% ORVEL_MAXFLOW  Minimum s-t cut of an explicit graph.
%   [SIDE, FLOW] = orvel_maxflow (TERMINALWEIGHTS, EDGES, EDGEWEIGHTS)
%
%   TERMINALWEIGHTS  double, nNodes x 2, finite: column 1 the capacity
%                    source -> node (paid when the node ends on the sink
%                    side), column 2 node -> sink (paid on the source side).
%                    Negative values are allowed; only their difference
%                    counts for the cut.
%   EDGES            int32, nEdges x 2: 1-based node pairs, no self-loops.
%   EDGEWEIGHTS      double, nEdges x 2, finite and >= 0: capacity from
%                    the first node to the second, and back.
%
%   SIDE   double, nNodes x 1: 1 on the source side, 2 on the sink side (a
%          node free to go either way takes 2).
%   FLOW   the value of the maximum flow.
%
%   Errors: Orvel:maxflow:notFinite, Orvel:maxflow:badCapacity,
%   Orvel:maxflow:selfLoop, Orvel:maxflow:nodeOutOfRange,
%   Orvel:maxflow:tooFewElements, and the class check
%   Orvel:maxflow:notInt32 "edges must be int32".
%
%   Example: node 1 on the source side, node 2 on the sink side, the edge cut
%     [side, flow] = orvel_maxflow ([2 0; 0 3], int32 ([1 2]), [1 1])
%
%   See also Orvel_Move_Cut.

function varargout = orvel_maxflow (varargin)
  error ('Orvel:notBuilt', 'orvel_maxflow is not built: build Orvel with libmaxflow-dev installed');
end
