function [y, ambiguous] = orvel_labels (nodeBel)
  % ORVEL_LABELS  The labelling a decoder's beliefs pick, as int32.
  %   Y = orvel_labels (NODEBEL)
  %   [Y, AMBIGUOUS] = orvel_labels (NODEBEL)
  %
  %   NODEBEL    double, nNodes x maxState: the beliefs of a decoder
  %              (Orvel_MaxMarg_Loopy, Orvel_MaxMarg_TreeWeighted).
  %   Y          int32, nNodes x 1: each node's state of largest belief
  %              (the lowest such state on a tie), ready for
  %              Orvel_scoreLabeling and the move plug-ins.
  %   AMBIGUOUS  logical, nNodes x 1: true where the largest belief is
  %              shared by two or more states (an exact tie: another
  %              labelling is just as good) or the row holds a NaN (a
  %              message that summed to 0; see orvel_potentials).
  %
  %   Rows that hold a NaN warn Orvel:labels:nanBelief, naming the first of
  %   them: their labels mean nothing, and the model most likely has a NaN,
  %   a zero row or energies where potentials belong (orvel_check_model
  %   finds which).
  %
  %   Example:
  %     [y, ambiguous] = orvel_labels ([0.7 0.3; 0.5 0.5; 0.2 0.8])
  %     % y = [1; 1; 2], ambiguous = [false; true; false]
  %
  %   See also Orvel_MaxMarg_Loopy, orvel_decode_observed, Orvel_scoreLabeling.
  orvel_check_classes ('orvel_labels', 'nodeBel', nodeBel, 'numeric');
  if (~(isnumeric (nodeBel) && isreal (nodeBel)) || ndims (nodeBel) > 2)
    error ('Orvel:labels:notRealMatrix', 'orvel_labels: NODEBEL must be a real nNodes x maxState matrix');
  end
  if (size (nodeBel, 2) == 0)
    error ('Orvel:labels:noStates', 'orvel_labels: NODEBEL has no columns (states)');
  end
  [best, y] = max (nodeBel, [], 2);
  y = int32 (y);
  nanRows = any (isnan (nodeBel), 2);
  if (any (nanRows))
    rows = find (nanRows);
    shown = sprintf ('%d, ', rows(1:min (5, end)));
    if (numel (rows) > 5)
      shown = sprintf ('%s... (%d rows in all)', shown, numel (rows));
    else
      shown = shown(1:end-2);
    end
    warning ('Orvel:labels:nanBelief', ...
             ['orvel_labels: NODEBEL holds NaN in rows %s; their labels mean nothing. The ', ...
              'model most likely has a NaN or all-zero potential, or energies where ', ...
              'potentials belong: orvel_check_model (nodePot, edgePot, edgeEnds) finds which'], ...
             shown);
  end
  if (nargout > 1)
    ambiguous = sum (bsxfun (@eq, nodeBel, best), 2) > 1 | nanRows;
  end
end
