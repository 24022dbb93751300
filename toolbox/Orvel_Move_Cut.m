% ORVEL_MOVE_CUT  Minimum cut of a folded two-label move.
%   [CHOICE, FLOW, NDROPPED, DELTA] = Orvel_Move_Cut (MOVENODEWEIGHTS, MOVEEDGEENERGY, EDGEENDS)
%
%   Builds the s-t graph of a move from the weights that Orvel_Move_CutWeights
%   folded and solves it with the maxflow library: each node's gain
%   W(i,2) - W(i,1) joins it to the source (positive) or the sink, and each
%   edge whose pair term w = E(1,2) + E(2,1) - E(1,1) - E(2,2) is positive
%   becomes an arc from its first end to its second. Choice 1 is the source
%   side.
%
%   MOVENODEWEIGHTS  double, nNodes x 2: node energies of choice 1 and 2
%                    after the fold. Finite; +Inf in column 1 marks a
%                    choice 1 that node cannot take (its edges' pair terms
%                    then fall on the other end).
%   MOVEEDGEENERGY   double, 4*nEdges values: the edges' energies before
%                    the fold, per edge (1,1), (2,1), (1,2), (2,2).
%   EDGEENDS         int32, nEdges x 2: 1-based end nodes in 1..nNodes; a
%                    self-loop never sees choices (1,2) and is skipped.
%
%   CHOICE    double, nNodes x 1: 1 or 2 per node, a labelling of least
%             move energy; a node free to go either way takes 2 (keeps).
%   FLOW      the cut's value: the move energy of CHOICE minus the sum of
%             each node's smaller weight and each edge's E(1,1).
%   NDROPPED  edges whose w is negative: a cut cannot carry them and they
%             are left out (w taken as 0), so the cut is exact when 0.
%   DELTA     the move energy of CHOICE minus that of choice 2 at every
%             node, left-out edges counted with their w.
%
%   Errors (nothing is created):
%     Orvel:Move_Cut:notInt32 with the fixed message
%     "edgeEnds must be int32"             EDGEENDS is not int32
%     Orvel:Move_Cut:tooFewArguments      fewer than three arguments
%     Orvel:Move_Cut:tooManyOutputs       more than four outputs
%     Orvel:Move_Cut:dimensionTooLarge    a dimension above 2^31-1
%     Orvel:Move_Cut:edgeEndsTransposed   warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Move_Cut:notRealDouble        argument 1 or 2 not real full double
%     Orvel:Move_Cut:tooFewColumns        MOVENODEWEIGHTS has fewer than 2 columns
%     Orvel:Move_Cut:tooFewElements       too few values for nNodes or nEdges
%     Orvel:Move_Cut:nodeOutOfRange       an end node outside 1..nNodes
%     Orvel:Move_Cut:notFinite            a weight, a node's weight difference or a
%                                         pair term a cut cannot carry (names it)
%     Orvel:Move_Cut:outOfMemory          the graph could not be allocated
%
%   Example:
%     w = Orvel_Move_CutWeights ([0 3; 0 -1], [0 0 2 0], int32 ([1 2]));
%     [choice, flow] = Orvel_Move_Cut (w, [0 0 2 0], int32 ([1 2]))
%     % node 1 gains 3 by choice 1; node 2 would gain 1 by choice 2 but the
%     % edge charges w = 2 for choices (1,2): choice = [1; 1], flow = 1
%
%   See also Orvel_Move_CutWeights, Orvel_Move_AlphaExpansion, orvel_maxflow.

function varargout = Orvel_Move_Cut (varargin)
  error ('Orvel:notBuilt', 'Orvel_Move_Cut is not built: build Orvel with libmaxflow-dev installed');
end
