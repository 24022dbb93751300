% ORVEL_MOVE_CUTWEIGHTS  Fold a two-label problem's edge energies into node weights.
%   Orvel_Move_CutWeights (MOVENODEENERGY, MOVEEDGEENERGY, EDGEENDS)
%   MOVENODEENERGY = Orvel_Move_CutWeights (MOVENODEENERGY, MOVEEDGEENERGY, EDGEENDS)
%
%   For each edge e in order, column 2 of its first end gains
%   E(2,1) - E(1,1) and then column 2 of its second end gains
%   E(2,2) - E(2,1). What remains of the edge for the cut is the constant
%   E(1,1) and w = E(1,2) + E(2,1) - E(1,1) - E(2,2), paid when the first end
%   takes choice 1 and the second choice 2:
%     E(a,b) = E(1,1) + [a=2](E(2,1)-E(1,1)) + [b=2](E(2,2)-E(2,1)) + [a=1,b=2] w.
%   Neither the constant nor w is returned. Column 1 never changes.
%
%   MOVENODEENERGY  double, nNodes x 2 or more columns: node energies of
%                   choice 1 and 2; column 2 receives the additions.
%   MOVEEDGEENERGY  double, at least 4*nEdges values: per edge E(1,1),
%                   E(2,1), E(1,2), E(2,2) (the layout of Orvel_Move_Expand).
%   EDGEENDS        int32, nEdges x 2: 1-based end nodes in 1..nNodes.
%
%   Two call forms:
%   - With no output, the call ADDS INTO argument 1, as designed: every
%     variable that shares its data changes too (in Octave after B = A both
%     share; even a literal can), and a second call adds again. Pass an
%     array that you alone hold.
%   - Octave hands a diagonal matrix (eye (2)), a range (0:0.5:1) or a
%     permutation matrix to a plug-in as a temporary full copy: the
%     in-place form then writes into that copy, the caller's variable keeps
%     its values, and nothing is raised. Use the functional form there.
%   - With an output, it returns the folded copy and leaves argument 1
%     untouched.
%
%   Errors (nothing is created and nothing written):
%     Orvel:Move_CutWeights:notInt32 with the fixed message
%     "edgeEnds must be int32"                  EDGEENDS is not int32
%     Orvel:Move_CutWeights:tooFewArguments    fewer than three arguments
%     Orvel:Move_CutWeights:tooManyOutputs     more than one output
%     Orvel:Move_CutWeights:dimensionTooLarge  a dimension above 2^31-1
%     Orvel:Move_CutWeights:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Move_CutWeights:notRealDouble      argument 1 or 2 not real full double
%     Orvel:Move_CutWeights:tooFewColumns      MOVENODEENERGY has fewer than 2 columns
%     Orvel:Move_CutWeights:tooFewElements     MOVEEDGEENERGY below 4*nEdges values
%     Orvel:Move_CutWeights:nodeOutOfRange     an end node outside 1..nNodes
%
%   Example:
%     w = Orvel_Move_CutWeights ([0 0; 0 0], [0.5 2 7 3.25], int32 ([1 2]))
%     % w = [0 1.5; 0 1.25]; w of the edge is 7 + 2 - 0.5 - 3.25 = 5.25
%
%   See also Orvel_Move_Expand, Orvel_Move_ExpandShrink, Orvel_Move_Cut.

function varargout = Orvel_Move_CutWeights (varargin)
  error ('Orvel:notBuilt', 'Orvel_Move_CutWeights is not built: run orvel_build or the CMake build');
end
