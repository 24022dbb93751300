% ORVEL_MOVE_EXPANDSHRINKLOOP  Decode a pairwise model by expansion-shrink moves, the whole loop compiled.
%   [Y, ENERGY, MOVEENERGIES, SWEEPENERGIES] = Orvel_Move_ExpandShrinkLoop (NODEPOT, EDGEPOT, EDGEENDS, Y0, MAXSWEEPS)
%   [...] = Orvel_Move_ExpandShrinkLoop (NODEENERGY, EDGETABLES, EDGETABLE, EDGEWEIGHT, EDGEENDS, Y0, MAXSWEEPS)
%   [...] = Orvel_Move_ExpandShrinkLoop (..., TRUNCATE, VERBOSE, SHIFT)
%
%   Each sweep tries the pairs (a, b) of states, for each a first b = a,
%   then the other b in order. In the move of (a, b) every node may take a,
%   a node that holds a may instead shrink to b, and any other node keeps
%   its state. The move's edges are made cuttable (Orvel_Move_ExpandShrink's
%   rule), folded and cut on one s-t graph kept for the call; the candidate
%   is kept only when the model's own energy change is negative. A pair that
%   failed on the current labelling is skipped until another move succeeds;
%   the loop ends after a sweep in which every pair is skipped or fails, or
%   after MAXSWEEPS sweeps. Works for any tables, metric or not.
%   orvel_expand_shrink is the usual way to call it.
%
%   Arguments, results and errors as for Orvel_Move_AlphaExpansion, with the
%   identifiers Orvel:Move_ExpandShrinkLoop:<mnemonic>; TRUNCATE must be
%   false (the move's rule makes every term cuttable: badOption otherwise);
%   MOVEENERGIES holds at most maxState^2 entries per sweep. In the compact model a node in a
%   whose state b is forbidden keeps a as its second choice. With
%   potentials, an adjusted edge energy whose potential a double cannot hold
%   (|E| beyond about 709) is cut as the energy itself, so a model whose
%   energies a double holds decodes; the m-code loop of the tests, which
%   passes the adjusted potentials between plug-ins, stops there with notFinite.
%     Orvel:Move_ExpandShrinkLoop:notInt32 with the fixed message
%     "edgeEnds, y0, maxSweeps (and edgeTable) must be int32"
%                                                a class check of either form
%
%   Example:
%     nodePot = [0.9 0.1 0.2; 0.3 0.4 0.3; 0.2 0.1 0.8];
%     edgePot = repmat ([3 1 2; 1 3 1; 2 1 3], [1 1 2]);
%     [y, energy] = Orvel_Move_ExpandShrinkLoop (nodePot, edgePot, int32 ([1 2; 2 3]), ...
%                                                int32 ([1; 2; 3]), int32 (10))
%
%   See also orvel_expand_shrink, Orvel_Move_AlphaExpansion, Orvel_Move_ExpandShrink.

function varargout = Orvel_Move_ExpandShrinkLoop (varargin)
  error ('Orvel:notBuilt', 'Orvel_Move_ExpandShrinkLoop is not built: build Orvel with libmaxflow-dev installed');
end
