% ORVEL_BUILDINCIDENCE  Incidence index of an edge list.
%   [V, E] = Orvel_buildIncidence (EDGEENDS, NNODES)
%
%   EDGEENDS  int32, nEdges x 2: the 1-based end nodes of each edge, each in
%             1..NNODES. Row e is edge e; column 1 its first end.
%   NNODES    int32 scalar >= 0: the number of nodes.
%
%   V         int32, (NNODES+1) x 1: the edges of node n are E(V(n):V(n+1)-1);
%             V(1) = 1 and V(end) = 2*nEdges + 1.
%   E         int32, 2*nEdges x 1: edge numbers grouped by node, ascending
%             within a group; each edge stands once under each of its ends (a
%             self-loop twice under its node).
%
%   Build V and E once per graph and pass them to the decoders, to
%   Orvel_reduceObserved and to Orvel_Cond_PseudoLoss, which check that they
%   belong to the EDGEENDS they are given.
%
%   Nothing is written in place. Errors:
%     Orvel:buildIncidence:notInt32 with the fixed message
%     "edgeEnds and nNodes must be int32"   an argument is not int32
%     Orvel:buildIncidence:tooFewArguments  fewer than two arguments
%     Orvel:buildIncidence:tooManyOutputs   more than two outputs
%     Orvel:buildIncidence:dimensionTooLarge  a dimension above 2^31-1
%     Orvel:buildIncidence:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:buildIncidence:nodeOutOfRange   an end node outside 1..NNODES
%     Orvel:buildIncidence:badNodeCount     NNODES negative
%     Orvel:buildIncidence:emptyArgument    NNODES empty
%     Orvel:buildIncidence:tooFewElements   EDGEENDS has fewer than 2 columns
%
%   Example:
%     [V, E] = Orvel_buildIncidence (int32 ([1 2; 2 3; 1 3]), int32 (3))
%     % V = [1 3 5 7]', E = [1 3 1 2 2 3]'
%
%   See also Orvel_MaxMarg_Loopy, Orvel_reduceObserved.

function varargout = Orvel_buildIncidence (varargin)
  error ('Orvel:notBuilt', 'Orvel_buildIncidence is not built: run orvel_build or the CMake build');
end
