% ORVEL_SCORELABELING  Log-potential of a complete labelling.
%   LOGPOT = Orvel_scoreLabeling (Y, NODEPOT, EDGEPOT, EDGEENDS)
%
%   Y         int32, at least nNodes entries: Y(n) is the 1-based state of
%             node n, in 1..maxState; entries after the first nNodes are not
%             read. Row or column.
%   NODEPOT   double, nNodes x maxState: node potentials (not their logs).
%   EDGEPOT   double, maxState x maxState x nEdges: EDGEPOT(s1, s2, e) is the
%             potential of edge e with its first end EDGEENDS(e,1) in state s1
%             and its second end EDGEENDS(e,2) in state s2.
%   EDGEENDS  int32, nEdges x 2: the 1-based end nodes of each edge.
%
%   LOGPOT    double scalar: sum over nodes of log NODEPOT(n, Y(n)), then over
%             edges of log EDGEPOT(Y(a), Y(b), e), added in that order. A
%             selected potential of 0 gives -Inf, a negative one NaN.
%
%   Use it to compare labellings, e.g. the states of largest belief that a
%   decoder returns. Nothing is written in place. Errors:
%     Orvel:scoreLabeling:notInt32 with the fixed message
%     "y, edgeEnds must be int32"          Y or EDGEENDS is not int32
%     Orvel:scoreLabeling:tooFewArguments  fewer than four arguments
%     Orvel:scoreLabeling:tooManyOutputs   more than one output
%     Orvel:scoreLabeling:dimensionTooLarge  a dimension above 2^31-1
%     Orvel:scoreLabeling:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:scoreLabeling:notRealDouble    NODEPOT or EDGEPOT not real double
%     Orvel:scoreLabeling:tooFewElements   Y shorter than nNodes, or NODEPOT,
%                                          EDGEPOT or EDGEENDS smaller than
%                                          their shape
%     Orvel:scoreLabeling:labelOutOfRange  a label outside 1..maxState
%     Orvel:scoreLabeling:nodePotTransposed  NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:scoreLabeling:nodeOutOfRange   an end node outside 1..nNodes
%
%   Example:
%     Orvel_scoreLabeling (int32 ([1 2]), [2 1; 1 4], ...
%                          reshape ([5 7 3 11], 2, 2), int32 ([1 2]))
%     % log(2) + log(4) + log(3) = log(24)
%
%   See also Orvel_reduceObserved, Orvel_MaxMarg_Loopy.

function varargout = Orvel_scoreLabeling (varargin)
  error ('Orvel:notBuilt', 'Orvel_scoreLabeling is not built: run orvel_build or the CMake build');
end
