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
  %   Example:
  %     [y, ambiguous] = orvel_labels ([0.7 0.3; 0.5 0.5; 0.2 0.8])
  %     % y = [1; 1; 2], ambiguous = [false; true; false]
  %
  %   See also Orvel_MaxMarg_Loopy, orvel_decode_observed, Orvel_scoreLabeling.
  if (~(isnumeric (nodeBel) && isreal (nodeBel)) || ndims (nodeBel) > 2)
    error ('Orvel:labels:notRealMatrix', 'orvel_labels: NODEBEL must be a real nNodes x maxState matrix');
  end
  if (size (nodeBel, 2) == 0)
    error ('Orvel:labels:noStates', 'orvel_labels: NODEBEL has no columns (states)');
  end
  [best, y] = max (nodeBel, [], 2);
  y = int32 (y);
  if (nargout > 1)
    ambiguous = sum (bsxfun (@eq, nodeBel, best), 2) > 1 | any (isnan (nodeBel), 2);
  end
end
