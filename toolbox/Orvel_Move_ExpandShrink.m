% ORVEL_MOVE_EXPANDSHRINK  Cuttable two-label sub-problem of an expansion-shrink move.
%   Orvel_Move_ExpandShrink (Y, S1, S2, NODEPOT, EDGEPOT, EDGEENDS, MOVENODEPOT, MOVEEDGEPOT)
%   [MOVENODEPOT, MOVEEDGEPOT] = Orvel_Move_ExpandShrink (...same arguments...)
%
%   Every node either takes the expansion state S1+1 (choice 1) or its
%   second option (choice 2): the shrink state S2+1 if it holds S1+1 now,
%   else its current state. For every edge, at most one of the four
%   energies E = -log(p) is moved so that E(1,1) + E(2,2) <= E(1,2) + E(2,1)
%   and a minimum cut can represent the edge; which one depends on whether
%   the first end, the second end or neither holds S1+1 (first end in S1+1
%   and second end in S2+1 lowers E(1,1); the mirrored case raises E(1,2)).
%
%   Y            int32, nNodes entries: current 1-based labels in 1..maxState.
%   S1, S2       int32 scalars: expansion and shrink state, ZERO-based, in
%                0..maxState-1 (unlike the labels).
%   NODEPOT      double, nNodes x maxState: node potentials.
%   EDGEPOT      double, maxState x maxState x nEdges: edge potentials.
%   EDGEENDS     int32, nEdges x 2: 1-based end nodes in 1..nNodes.
%   MOVENODEPOT  double, at least 2*nNodes values: receives the nNodes x 2
%                node table (plain copies of NODEPOT entries).
%   MOVEEDGEPOT  double, at least 4*nEdges values: receives exp(-E) of the
%                adjusted energies, per edge (1,1), (2,1), (1,2), (2,2).
%   Only the first 2*nNodes and 4*nEdges values are written; their previous
%   contents are ignored.
%
%   Two call forms:
%   - With no output, the call WRITES INTO arguments 7 and 8, as designed:
%     fast, but every variable that shares their data changes too (in
%     Octave after B = A both share; even a literal can). Pass arrays that
%     you alone hold, e.g. made by zeros just before.
%   - Octave hands a diagonal matrix (eye (2)), a range (0:0.5:1) or a
%     permutation matrix to a plug-in as a temporary full copy: the
%     in-place form then writes into that copy, the caller's variable keeps
%     its values, and nothing is raised. Use the functional form there.
%   - With outputs, it returns copies of arguments 7 and 8 (whole, same
%     shape) with those values written, and leaves the arguments untouched.
%
%   Errors (nothing is created and nothing written):
%     Orvel:Move_ExpandShrink:notInt32 with the fixed message
%     "y, s1, s2, edgeEnds must be int32"          an integer argument is not int32
%     Orvel:Move_ExpandShrink:tooFewArguments     fewer than eight arguments
%     Orvel:Move_ExpandShrink:tooManyOutputs      more than two outputs
%     Orvel:Move_ExpandShrink:dimensionTooLarge   a dimension above 2^31-1
%     Orvel:Move_ExpandShrink:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Move_ExpandShrink:notRealDouble       a double argument not real full double
%     Orvel:Move_ExpandShrink:emptyArgument       S1 or S2 empty
%     Orvel:Move_ExpandShrink:stateOutOfRange     S1 or S2 outside 0..maxState-1
%     Orvel:Move_ExpandShrink:labelOutOfRange     a label outside 1..maxState
%     Orvel:Move_ExpandShrink:nodePotTransposed   NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:Move_ExpandShrink:nodeOutOfRange      an end node outside 1..nNodes
%     Orvel:Move_ExpandShrink:tooFewElements      Y below nNodes, EDGEPOT below
%                                                 maxState^2*nEdges, MOVENODEPOT below
%                                                 2*nNodes or MOVEEDGEPOT below 4*nEdges values
%
%   Example:
%     y = int32 ([1 2]);  mn = zeros (2, 2);  me = zeros (2, 2, 1);
%     Orvel_Move_ExpandShrink (y, int32 (0), int32 (1), [0.5 0.5; 0.5 0.5], ...
%                              [1 2; 3 1], int32 ([1 2]), mn, me);
%     % me(:,:,1) = [6 2; 3 1]: node 1 holds the expansion state and node 2
%     % the shrink state, so the (1,1) potential rises from 1 to 6 = 2*3/1
%
%   See also Orvel_Move_Expand, Orvel_Move_CutWeights, orvel_expand_shrink.

function varargout = Orvel_Move_ExpandShrink (varargin)
  error ('Orvel:notBuilt', 'Orvel_Move_ExpandShrink is not built: run orvel_build or the CMake build');
end
