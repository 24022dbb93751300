% ORVEL_MOVE_EXPAND  Two-label sub-problem of an expansion move.
%   [MOVENODEPOT, MOVEEDGEPOT] = Orvel_Move_Expand (NODEPOT, EDGEPOT, EDGEENDS, S, Y, SWAPPOSITIONS)
%
%   In an expansion move every node either takes the expansion state S+1
%   (choice 1) or keeps its current state (choice 2).
%
%   NODEPOT        double, nNodes x maxState: node potentials (or energies).
%   EDGEPOT        double, maxState x maxState x nEdges: edge potentials;
%                  first axis the state of EDGEENDS(e,1).
%   EDGEENDS       int32, nEdges x 2: 1-based end nodes, each in 1..nNodes.
%   S              int32 scalar: the expansion state, ZERO-based, in
%                  0..maxState-1 (S = 0 is state 1), unlike the labels.
%   Y              int32 vector of any length: 1-based labels.
%   SWAPPOSITIONS  int32, nNodes entries in 1..numel(Y): node m's current
%                  state is Y(SWAPPOSITIONS(m)), in 1..maxState; pass
%                  int32(1:nNodes) to read Y(m).
%
%   MOVENODEPOT    double, nNodes x 2: column 1 NODEPOT(m, S+1), column 2
%                  the entry of node m's current state.
%   MOVEEDGEPOT    double, 2 x 2 x nEdges: MOVEEDGEPOT(a, b, e) is the entry
%                  of EDGEPOT for choice a of the first end and b of the
%                  second, so per edge (1,1), (2,1), (1,2), (2,2) in memory.
%
%   Entries are copied as they are, never logged or normalised: pass energy
%   tables (-log of the potentials, made once) to get the move in energy
%   form directly. Nothing is written in place.
%
%   Errors (nothing is created):
%     Orvel:Move_Expand:notInt32 with the fixed message
%     "edgeEnds, s, y, swapPositions must be int32"  an integer argument is not int32
%     Orvel:Move_Expand:tooFewArguments     fewer than six arguments
%     Orvel:Move_Expand:tooManyOutputs      more than two outputs
%     Orvel:Move_Expand:dimensionTooLarge   a dimension above 2^31-1
%     Orvel:Move_Expand:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Move_Expand:notRealDouble       NODEPOT or EDGEPOT not real full double
%     Orvel:Move_Expand:emptyArgument       S empty
%     Orvel:Move_Expand:stateOutOfRange     S outside 0..maxState-1
%     Orvel:Move_Expand:nodePotTransposed   NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:Move_Expand:nodeOutOfRange      an end node outside 1..nNodes
%     Orvel:Move_Expand:tooFewElements      EDGEPOT below maxState^2*nEdges values,
%                                           SWAPPOSITIONS below nNodes, EDGEENDS below 2 columns
%     Orvel:Move_Expand:positionOutOfRange  a SWAPPOSITIONS entry outside 1..numel(Y)
%     Orvel:Move_Expand:labelOutOfRange     a current state outside 1..maxState
%
%   Example:
%     nodePot = [0.9 0.1; 0.2 0.8];  edgePot = repmat ([2 1; 1 2], [1 1 1]);
%     [mn, me] = Orvel_Move_Expand (nodePot, edgePot, int32 ([1 2]), int32 (1), ...
%                                   int32 ([1 1]), int32 ([1 2]))
%     % mn = [0.1 0.9; 0.8 0.2], me(:,:,1) = [2 1; 1 2]
%
%   See also Orvel_Move_CutWeights, Orvel_Move_ExpandShrink, orvel_alpha_expansion.

function varargout = Orvel_Move_Expand (varargin)
  error ('Orvel:notBuilt', 'Orvel_Move_Expand is not built: run orvel_build or the CMake build');
end
