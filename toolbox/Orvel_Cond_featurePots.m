% ORVEL_COND_FEATUREPOTS  Log-linear potentials of one training instance.
%   [NODEPOT, EDGEPOT] = Orvel_Cond_featurePots (PARAMS, NODEFEATURES, EDGEFEATURES,
%                                                NODEMAP, EDGEMAP, NSTATES, EDGEENDS, I)
%
%   NODEPOT(n,s) = exp (sum over f with NODEMAP(n,s,f) > 0 of
%   PARAMS(NODEMAP(n,s,f)) * NODEFEATURES(I,f,n)), and EDGEPOT(s1,s2,e)
%   likewise from EDGEMAP and EDGEFEATURES; entries of states beyond
%   NSTATES are 0. A map entry of 0 or below means "no parameter"; entries
%   may share a parameter number (tied parameters).
%
%   PARAMS        double, nParams entries (row or column).
%   NODEFEATURES  double, nInstances x nNodeFeatures x nNodes.
%   EDGEFEATURES  double, nInstances x nEdgeFeatures x nEdges (same rows).
%   NODEMAP       int32, nNodes x maxState x nNodeFeatures: parameter numbers.
%   EDGEMAP       int32, maxState x maxState x nEdges x nEdgeFeatures; first
%                 axis the state of the edge's first end EDGEENDS(e,1).
%   NSTATES       int32, nNodes entries, each >= 1; maxState = max (NSTATES).
%   EDGEENDS      int32, nEdges x 2: 1-based end nodes in 1..nNodes.
%   I             int32 scalar: the instance, 1..nInstances.
%
%   NODEPOT       double, nNodes x maxState.
%   EDGEPOT       double, maxState x maxState x nEdges.
%
%   Map entries of states that do not exist are never read and may hold
%   anything. Nothing is written in place.
%
%   Errors (nothing is created):
%     Orvel:Cond_featurePots:notInt32 with the fixed message
%     "edgeEnds, nStates, nodeMap, edgeMap, i must be int32"
%                                                 an integer argument is not int32
%     Orvel:Cond_featurePots:tooFewArguments      fewer than eight arguments
%     Orvel:Cond_featurePots:tooManyOutputs       more than two outputs
%     Orvel:Cond_featurePots:dimensionTooLarge    a dimension above 2^31-1
%     Orvel:Cond_featurePots:edgeEndsTransposed   warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Cond_featurePots:notRealDouble        a double argument not real full double
%     Orvel:Cond_featurePots:emptyArgument        I empty
%     Orvel:Cond_featurePots:instanceOutOfRange   I outside 1..nInstances
%     Orvel:Cond_featurePots:stateCountOutOfRange an NSTATES entry below 1
%     Orvel:Cond_featurePots:nodeOutOfRange       an end node outside 1..nNodes
%     Orvel:Cond_featurePots:instanceCountMismatch EDGEFEATURES rows differ
%     Orvel:Cond_featurePots:parameterOutOfRange  a map entry read above numel (PARAMS)
%     Orvel:Cond_featurePots:tooFewElements       an array smaller than its shape
%
%   Example:
%     % two nodes with 2 states, one edge; a bias per state, an agreement weight
%     nodeMap = int32 (cat (3, [1 2; 1 2]));          % one node feature
%     edgeMap = int32 (reshape ([3 0 0 3], 2, 2, 1, 1));
%     [np, ep] = Orvel_Cond_featurePots ([0.5; -0.5; 1], ones (1, 1, 2), ones (1, 1, 1), ...
%                                        nodeMap, edgeMap, int32 ([2 2]), int32 ([1 2]), int32 (1))
%     % np = exp ([0.5 -0.5; 0.5 -0.5]), ep = [e 1; 1 e]
%
%   See also Orvel_Cond_PseudoLoss, Orvel_Cond_LossGrad.

function varargout = Orvel_Cond_featurePots (varargin)
  error ('Orvel:notBuilt', 'Orvel_Cond_featurePots is not built: run orvel_build or the CMake build');
end
