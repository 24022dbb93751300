% ORVEL_MOVE_CUT  Minimum cut of a folded two-label move.
%   [CHOICE, FLOW, NDROPPED, DELTA] = orvel_move_cut (MOVENODEWEIGHTS, MOVEEDGEENERGY, EDGEENDS)
%
%   MOVENODEWEIGHTS  double, nNodes x 2: node energies of choice 1 and 2
%                    after Orvel_Move_CutWeights folded the edges in.
%   MOVEEDGEENERGY   double, 4*nEdges values: the edges' energies before
%                    the fold, per edge (1,1), (2,1), (1,2), (2,2).
%   EDGEENDS         int32, nEdges x 2: 1-based end nodes.
%
%   CHOICE    double, nNodes x 1: 1 or 2 per node, a labelling of least
%             move energy; a node free to go either way takes 2 (keeps).
%   FLOW      the cut's value: the move energy of CHOICE minus the sum of
%             each node's smaller weight and each edge's E(1,1).
%   NDROPPED  edges whose term w = E(1,2)+E(2,1)-E(1,1)-E(2,2) is negative:
%             a cut cannot carry them and they are left out (w taken as 0).
%   DELTA     the move energy of CHOICE minus that of choice 2 at every
%             node, left-out edges counted with their w: for an expansion
%             move, whose tables are the model's own energies, the change
%             of the model's energy if the move is made (up to rounding).
%
%   The graph is built in C++ from the folded weights and solved by
%   Debian's libmaxflow. Errors: Orvel:move_cut:notFinite for an infinite
%   or NaN weight, and the checks of the Orvel plug-ins (edgeEnds int32, end
%   nodes in range, enough values).
%
%   Example: node 1 prefers choice 1, node 2 choice 2, no edge energy
%     choice = orvel_move_cut ([0 1; 1 0], zeros (1, 4), int32 ([1 2]))
%
%   See also Orvel_Move_CutWeights, orvel_alpha_expansion, orvel_maxflow.

function varargout = orvel_move_cut (varargin)
  error ('Orvel:notBuilt', 'orvel_move_cut is not built: build Orvel with libmaxflow-dev installed');
end
