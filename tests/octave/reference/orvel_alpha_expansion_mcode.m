function [y, energy, trace] = orvel_alpha_expansion_mcode (nodePot, edgePot, edgeEnds, y, opts)
  % ORVEL_ALPHA_EXPANSION_MCODE  The expansion-move loop in m-code, one plug-in
  %   call per step: what orvel_alpha_expansion runs in one compiled call, kept
  %   as its reference (same labelling, energy and trace, bit for bit).
  %   [Y, ENERGY, TRACE] = ORVEL_ALPHA_EXPANSION_MCODE (NODEPOT, EDGEPOT, EDGEENDS)
  %   [...] = ORVEL_ALPHA_EXPANSION_MCODE (NODEPOT, EDGEPOT, EDGEENDS, Y0, OPTS)
  %
  %   Sweeps over the states s = 1..maxState; each move lets every node take
  %   s or keep its state, solved as a minimum cut (Orvel_Move_Expand on the
  %   energy tables, Orvel_Move_CutWeights, Orvel_Move_Cut). A move is kept
  %   only when it lowers the energy sum(-log potentials), so the energy
  %   never rises; decoding ends when no move can lower it (a move is not
  %   repeated on a labelling where it cannot succeed). For metric edge
  %   energies (Potts, for one) every move is an exact minimum cut, and on
  %   Potts models the result lies within a factor 2 of the optimum.
  %   Edges whose move is not cuttable (w < 0) are left out of that cut.
  %
  %   NODEPOT   double, nNodes x maxState, entries in (0, Inf).
  %   EDGEPOT   double, maxState x maxState x nEdges, entries in (0, Inf).
  %   EDGEENDS  int32, nEdges x 2, 1-based end nodes.
  %   Y0        start labelling (default: each node's largest potential).
  %   OPTS      struct: maxSweeps (default 100), verbose (print the energy
  %             after each sweep; default false).
  %
  %   Y         int32 nNodes x 1 labels; ENERGY its energy.
  %   TRACE     struct: moves (energy after each move made), sweeps (the
  %             start energy, then the energy after each sweep), both kept
  %             by adding each move's energy change.
  %
  %   Every node is taken to have all maxState states.
  %
  %   Example: the same labelling as the compiled loop
  %     nodePot = [0.9 0.1; 0.6 0.4; 0.2 0.8];
  %     edgePot = repmat ([2 1; 1 2], [1 1 2]);
  %     y = orvel_alpha_expansion_mcode (nodePot, edgePot, int32 ([1 2; 2 3]))
  %
  %   See also orvel_alpha_expansion, orvel_expand_shrink_mcode, Orvel_Move_Expand.
  if (nargin < 4), y = []; end
  if (nargin < 5), opts = struct (); end
  orvel_check_classes ('orvel_alpha_expansion_mcode', 'nodePot', nodePot, 'double', 'edgePot', edgePot, 'double', ...
                       'edgeEnds', edgeEnds, 'int32', 'y', y, 'numeric?', 'opts', opts, 'struct?');
  if (isempty (y))
    [~, y] = max (nodePot, [], 2);
  end
  if (nargin < 5), opts = struct (); end
  maxSweeps = option (opts, 'maxSweeps', 100);
  verbose = option (opts, 'verbose', false);

  % Orvel_Move_Expand copies entries as they are, so it gets the node
  % energies, made once, and the edge potentials: an edge energy table would
  % be maxState^2*nEdges values, so each move's edge table turns into
  % energies in place instead (the same bits as -log of the model's entries).
  edgePot = orvel_move_model (nodePot, edgePot, edgeEnds);
  nodeEnergy = orvel_energies (nodePot);
  [nNodes, maxState] = size (nodePot);
  y = int32 (y(:));
  swap = int32 (1:nNodes)';
  % The start of the trace, in one plug-in call; the result below is summed
  % as the straightforward loop sums it.
  energy = -Orvel_scoreLabeling (y, nodePot, edgePot, edgeEnds);
  trace = struct ('moves', zeros (0, 1), 'sweeps', energy);
  % exhausted(s): the s-move cannot lower the energy of the current y. A
  % rejected move fails again on the same y; an accepted one whose cut was
  % exact (no edge left out) is optimal over every s-move of the new y too.
  exhausted = false (1, maxState);
  for sweep = 1:maxSweeps
    for s = 1:maxState
      if (exhausted(s))
        continue;
      end
      [mn, me] = Orvel_Move_Expand (nodeEnergy, edgePot, edgeEnds, int32 (s - 1), y, swap);
      orvel_energies (me);   % in place: mn and me are held here alone
      mn = Orvel_Move_CutWeights (mn, me, edgeEnds);
      % The move's tables are the model's energies, so the binding's change
      % of move energy is the change of energy: no O(nEdges) work here.
      [choice, ~, nDropped, delta] = Orvel_Move_Cut (mn, me, edgeEnds);
      take = choice == 1 & y ~= s;
      if (delta < 0 && any (take))
        y(take) = s;
        energy = energy + delta;
        exhausted(:) = false;
        exhausted(s) = nDropped == 0;
      else
        exhausted(s) = true;
      end
      trace.moves(end + 1, 1) = energy;
    end
    trace.sweeps(end + 1, 1) = energy;
    if (verbose)
      fprintf ('  alpha-expansion sweep %d: energy %.6f\n', sweep, energy);
    end
    if (all (exhausted))
      break;
    end
  end
  energy = orvel_labeling_energy (nodePot, edgePot, edgeEnds, y, 'potentials');
end

function v = option (opts, name, default)
  if (isfield (opts, name)), v = opts.(name); else, v = default; end
end
