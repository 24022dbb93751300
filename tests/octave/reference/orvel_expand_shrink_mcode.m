function [y, energy, trace] = orvel_expand_shrink_mcode (nodePot, edgePot, edgeEnds, y, opts)
  % ORVEL_EXPAND_SHRINK_MCODE  The expansion-shrink loop in m-code, one
  %   plug-in call per step: what orvel_expand_shrink runs in one compiled
  %   call, kept as its reference (same labelling, energy and trace).
  %   [Y, ENERGY, TRACE] = ORVEL_EXPAND_SHRINK_MCODE (NODEPOT, EDGEPOT, EDGEENDS)
  %   [...] = ORVEL_EXPAND_SHRINK_MCODE (NODEPOT, EDGEPOT, EDGEENDS, Y0, OPTS)
  %
  %   Sweeps over the pairs (s1, s2) of states, s2 = s1 first; each move
  %   lets every node take s1, while a node that holds s1 may shrink to s2
  %   and any other node keeps its state. Orvel_Move_ExpandShrink makes each move's
  %   edges cuttable, Orvel_Move_CutWeights folds them and Orvel_Move_Cut
  %   solves the cut. A move is kept only when it lowers the true energy
  %   sum(-log potentials), so the energy never rises; decoding ends when
  %   every move has failed on the current labelling. Works for any positive
  %   potentials, metric or not (the adjustment approximates moves that a
  %   cut cannot carry). An adjusted energy beyond about +-709, whose
  %   potential overflows, ends it with Orvel:Move_Cut:notFinite, where the
  %   compiled loop cuts the energy itself and goes on.
  %
  %   Arguments, OPTS and results as for orvel_alpha_expansion_mcode; TRACE.moves
  %   holds one entry per move made, at most maxState^2 per sweep.
  %
  %   Example: the same labelling as the compiled loop
  %     nodePot = [0.9 0.1; 0.6 0.4; 0.2 0.8];
  %     edgePot = repmat ([2 1; 1 2], [1 1 2]);
  %     y = orvel_expand_shrink_mcode (nodePot, edgePot, int32 ([1 2; 2 3]))
  %
  %   See also orvel_expand_shrink, orvel_alpha_expansion_mcode, Orvel_Move_ExpandShrink.
  if (nargin < 4), y = []; end
  if (nargin < 5), opts = struct (); end
  orvel_check_classes ('orvel_expand_shrink_mcode', 'nodePot', nodePot, 'double', 'edgePot', edgePot, 'double', ...
                       'edgeEnds', edgeEnds, 'int32', 'y', y, 'numeric?', 'opts', opts, 'struct?');
  if (isempty (y))
    [~, y] = max (nodePot, [], 2);
  end
  if (nargin < 5), opts = struct (); end
  maxSweeps = option (opts, 'maxSweeps', 100);
  verbose = option (opts, 'verbose', false);

  % As in orvel_alpha_expansion_mcode, no energy table of the whole model: the
  % energies are taken of the entries read (the same bits).
  edgePot = orvel_move_model (nodePot, edgePot, edgeEnds);
  [nNodes, maxState] = size (nodePot);
  y = int32 (y(:));
  % The shapes of each move's tables: every move returns them filled anew.
  moveNodePot = zeros (nNodes, 2);
  moveEdgePot = zeros (2, 2, size (edgeEnds, 1));
  % The start of the trace, in one plug-in call; the result below is summed
  % as the straightforward loop sums it.
  energy = -Orvel_scoreLabeling (y, nodePot, edgePot, edgeEnds);
  trace = struct ('moves', zeros (0, 1), 'sweeps', energy);
  % exhausted(s1, s2): that move was rejected on the current y and, given the
  % same input, fails again. (The adjusted cut is not exact, so an accepted
  % move may succeed again.)
  exhausted = false (maxState, maxState);
  for sweep = 1:maxSweeps
    for s1 = 1:maxState
      for s2 = [s1, 1:s1 - 1, s1 + 1:maxState]
        if (exhausted(s1, s2))
          continue;
        end
        [moveNodePot, moveEdgePot] = ...
            Orvel_Move_ExpandShrink (y, int32 (s1 - 1), int32 (s2 - 1), nodePot, edgePot, edgeEnds, ...
                                     moveNodePot, moveEdgePot);
        % Energies in place: the tables are the fresh copies just returned.
        orvel_energies (moveNodePot);
        orvel_energies (moveEdgePot);
        moveNodePot = Orvel_Move_CutWeights (moveNodePot, moveEdgePot, edgeEnds);
        choice = Orvel_Move_Cut (moveNodePot, moveEdgePot, edgeEnds);
        candidate = y;
        candidate(y == s1) = s2;
        candidate(choice == 1) = s1;
        delta = 0;
        if (any (candidate ~= y))
          % The adjusted edges are not the model's: the change is the model's.
          delta = orvel_energy_change (nodePot, edgePot, edgeEnds, y, candidate, 'potentials');
        end
        if (delta < 0)
          y = candidate;
          energy = energy + delta;
          exhausted(:) = false;
        else
          exhausted(s1, s2) = true;
        end
        trace.moves(end + 1, 1) = energy;
      end
    end
    trace.sweeps(end + 1, 1) = energy;
    if (verbose)
      fprintf ('  expansion-shrink sweep %d: energy %.6f\n', sweep, energy);
    end
    if (all (exhausted(:)))
      break;
    end
  end
  energy = orvel_labeling_energy (nodePot, edgePot, edgeEnds, y, 'potentials');
end

function v = option (opts, name, default)
  if (isfield (opts, name)), v = opts.(name); else, v = default; end
end
