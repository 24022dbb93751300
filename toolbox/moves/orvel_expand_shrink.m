function [y, energy, trace] = orvel_expand_shrink (varargin)
  % ORVEL_EXPAND_SHRINK  Decode a pairwise model by expansion-shrink moves.
  %   [Y, ENERGY, TRACE] = ORVEL_EXPAND_SHRINK (NODEPOT, EDGEPOT, EDGEENDS)
  %   [...] = ORVEL_EXPAND_SHRINK (NODEPOT, EDGEPOT, EDGEENDS, Y0, OPTS)
  %   [...] = ORVEL_EXPAND_SHRINK (MODEL, Y0, OPTS)
  %
  %   Sweeps over the pairs (a, b) of states, b = a first; each move lets
  %   every node take a, while a node that holds a may shrink to b and any
  %   other node keeps its state. Each move's edges are made cuttable, folded
  %   and cut; a move is kept only when it lowers the true energy
  %   sum(-log potentials), so the energy never rises; decoding ends when
  %   every move has failed on the current labelling. Works for any positive
  %   potentials, metric or not (the adjustment approximates moves that a
  %   cut cannot carry). The whole loop runs in one call of the plug-in
  %   Orvel_Move_ExpandShrinkLoop; it gives the labelling, energy and trace
  %   of the same loop in m-code (the tests' reference,
  %   tests/octave/reference/orvel_expand_shrink_mcode.m) bit for bit.
  %
  %   Arguments, OPTS (shift among them) and results as for
  %   orvel_alpha_expansion; ENERGY is the same energy, lower is better (the compact
  %   MODEL included: there a node in a whose state b is forbidden keeps a);
  %   TRACE.moves holds one entry per move tried, at most maxState^2 per
  %   sweep.
  %
  %   Example:
  %     nodePot = [0.9 0.1 0.2; 0.3 0.4 0.3; 0.2 0.1 0.8];
  %     edgePot = repmat ([3 1 2; 1 3 1; 2 1 3], [1 1 2]);
  %     [y, energy] = orvel_expand_shrink (nodePot, edgePot, int32 ([1 2; 2 3]))
  %
  %   See also orvel_alpha_expansion, Orvel_Move_ExpandShrinkLoop.
  [y, energy, trace] = orvel_move_loop ('orvel_expand_shrink', 'expansion-shrink', @Orvel_Move_ExpandShrinkLoop, varargin);
end
