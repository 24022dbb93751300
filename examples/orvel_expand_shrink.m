function [y, energy, trace] = orvel_expand_shrink (nodePot, edgePot, edgeEnds, y, opts)
  % ORVEL_EXPAND_SHRINK  Decode a pairwise model by expansion-shrink moves.
  %   [Y, ENERGY, TRACE] = ORVEL_EXPAND_SHRINK (NODEPOT, EDGEPOT, EDGEENDS)
  %   [...] = ORVEL_EXPAND_SHRINK (NODEPOT, EDGEPOT, EDGEENDS, Y0, OPTS)
  %
  %   Sweeps over the pairs (a, b) of states, b = a first; each move lets
  %   every node take a, while a node that holds a may shrink to b and any
  %   other node keeps its state. Orvel_Move_ExpandShrink makes each move's
  %   edges cuttable, Orvel_Move_CutWeights folds them and orvel_move_cut
  %   solves the cut. A move is kept only when it lowers the true energy
  %   sum(-log potentials), so the energy never rises; decoding ends when
  %   every move has failed on the current labelling. Works for any positive
  %   potentials, metric or not (the adjustment approximates moves that a
  %   cut cannot carry).
  %
  %   Arguments, OPTS and results as for orvel_alpha_expansion; TRACE.moves
  %   holds one entry per move made, at most maxState^2 per sweep.
  %
  %   See also orvel_alpha_expansion, Orvel_Move_ExpandShrink.
  if (nargin < 4 || isempty (y))
    [~, y] = max (nodePot, [], 2);
  end
  if (nargin < 5), opts = struct (); end
  maxSweeps = option (opts, 'maxSweeps', 100);
  verbose = option (opts, 'verbose', false);

  [nodeEnergy, edgeEnergy] = orvel_move_energies (nodePot, edgePot, edgeEnds);
  [nNodes, K] = size (nodeEnergy);
  y = int32 (y(:));
  % Written in place by every move: arrays that only this function holds.
  moveNodePot = zeros (nNodes, 2);
  moveEdgePot = zeros (2, 2, rows (edgeEnds));
  energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y);
  trace = struct ('moves', zeros (0, 1), 'sweeps', energy);
  % exhausted(a, b): that move was rejected on the current y and, given the
  % same input, fails again. (The adjusted cut is not exact, so an accepted
  % move may succeed again.)
  exhausted = false (K, K);
  for sweep = 1:maxSweeps
    for a = 1:K
      for b = [a, 1:a - 1, a + 1:K]
        if (exhausted(a, b))
          continue;
        end
        Orvel_Move_ExpandShrink (y, int32 (a - 1), int32 (b - 1), nodePot, edgePot, edgeEnds, ...
                                 moveNodePot, moveEdgePot);
        mn = -log (moveNodePot);
        me = -log (moveEdgePot);
        Orvel_Move_CutWeights (mn, me, edgeEnds);   % in place: mn is held here alone
        choice = orvel_move_cut (mn, me, edgeEnds);
        candidate = y;
        candidate(y == a) = b;
        candidate(choice == 1) = a;
        delta = 0;
        if (any (candidate ~= y))
          delta = orvel_energy_change (nodeEnergy, edgeEnergy, edgeEnds, y, candidate);
        end
        if (delta < 0)
          y = candidate;
          energy = energy + delta;
          exhausted(:) = false;
        else
          exhausted(a, b) = true;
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
  energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y);
end

function v = option (opts, name, default)
  if (isfield (opts, name)), v = opts.(name); else, v = default; end
end
