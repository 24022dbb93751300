% ORVEL_REDUCEOBSERVED  Condition a model on observed nodes.
%   [REDUCEDNODEPOT, NEWNODENUM, REDUCEDNSTATES, REDUCEDEDGEPOT, ...
%    REDUCEDEDGEENDS, NEWEDGENUM] = Orvel_reduceObserved (NODEPOT, EDGEPOT, ...
%                                     NSTATES, EDGEENDS, V, E, CLAMPED)
%
%   NODEPOT   double, nNodes x maxState: node potentials.
%   EDGEPOT   double, maxState x maxState x nEdges; first axis the state of
%             the edge's first end EDGEENDS(e,1).
%   NSTATES   int32, nNodes entries in 1..maxState.
%   EDGEENDS  int32, nEdges x 2: 1-based end nodes.
%   V, E      int32: the incidence index of EDGEENDS from Orvel_buildIncidence.
%   CLAMPED   int32, nNodes entries: 0 for a free node, otherwise the state
%             1..NSTATES(n) in which node n is observed.
%
%   The reduced model has the nFree free nodes and the nFreeEdges edges whose
%   ends are both free, each in its original relative order:
%   REDUCEDNODEPOT   double, nFree x maxState: each free node's potentials
%                    times the EDGEPOT slice that each observed neighbour
%                    selects, applied in ascending edge number.
%   NEWNODENUM       int32, nNodes x 1: a node's number in the reduced model,
%                    0 for an observed node.
%   REDUCEDNSTATES   int32, nFree x 1.
%   REDUCEDEDGEPOT   double, maxState x maxState x nFreeEdges (three
%                    dimensions, also when nFreeEdges is 0).
%   REDUCEDEDGEENDS  int32, nFreeEdges x 2, in new node numbers.
%   NEWEDGENUM       int32, nEdges x 1: an edge's number in the reduced model,
%                    0 for a dropped edge.
%   Entries for states beyond NSTATES are 0. Up to one constant factor, the
%   reduced model gives each labelling of the free nodes the potential the
%   full model gives it with the observed states. All six outputs are made
%   whatever number is asked for. Nothing is written in place.
%
%   Errors:
%     Orvel:reduceObserved:notInt32 with the fixed message
%     "edgeEnds, nStates, V, E, clamped must be int32"
%                                           an integer argument is not int32
%     Orvel:reduceObserved:tooFewArguments  fewer than seven arguments
%     Orvel:reduceObserved:tooManyOutputs   more than six outputs
%     Orvel:reduceObserved:dimensionTooLarge  a dimension above 2^31-1
%     Orvel:reduceObserved:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:reduceObserved:notRealDouble    NODEPOT or EDGEPOT not real double
%     Orvel:reduceObserved:tooFewElements   an argument smaller than its shape
%     Orvel:reduceObserved:stateCountOutOfRange  NSTATES outside 1..maxState
%     Orvel:reduceObserved:nodePotTransposed  NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:reduceObserved:nodeOutOfRange   an end node outside 1..nNodes
%     Orvel:reduceObserved:notIncidence     V, E not the index of EDGEENDS
%     Orvel:reduceObserved:stateOutOfRange  CLAMPED(n) outside 0..NSTATES(n)
%
%   orvel_decode_observed does all of the example below in one call.
%
%   Example: a chain decoded with its middle node observed, mapped back
%     edgeEnds = int32 ([1 2; 2 3]);  nStates = int32 ([2; 2; 2]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
%     nodePot = [0.6 0.4; 0.9 0.1; 0.6 0.4];
%     edgePot = repmat ([3 1; 1 3], [1 1 2]);
%     clamped = int32 ([0; 2; 0]);
%     [rN, newNodeNum, rS, rE, rEnds] = Orvel_reduceObserved (nodePot, ...
%         edgePot, nStates, edgeEnds, V, E, clamped);
%     [rV, rEi] = Orvel_buildIncidence (rEnds, int32 (size (rN, 1)));
%     bel = Orvel_MaxMarg_Loopy (rN, rE, rEnds, rS, rV, rEi, int32 (50));
%     [~, s] = max (bel, [], 2);
%     y = clamped;  y(clamped == 0) = s    % newNodeNum keeps the order
%
%   See also orvel_decode_observed, Orvel_buildIncidence, Orvel_scoreLabeling,
%   Orvel_MaxMarg_Loopy.

function varargout = Orvel_reduceObserved (varargin)
  error ('Orvel:notBuilt', 'Orvel_reduceObserved is not built: run orvel_build or the CMake build');
end
