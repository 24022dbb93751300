function delta = orvel_energy_change (nodeEnergy, edgeEnergy, edgeEnds, y, candidate)
  % ORVEL_ENERGY_CHANGE  Energy of CANDIDATE minus that of Y, summed over the
  %   nodes that change and the edges that touch them only.
  %   DELTA = ORVEL_ENERGY_CHANGE (NODEENERGY, EDGEENERGY, EDGEENDS, Y, CANDIDATE)
  %   with the tables of orvel_labeling_energy and two labellings.
  [nNodes, K] = size (nodeEnergy);
  moved = candidate(:) ~= y(:);
  old = double (y(:));
  new = double (candidate(:));
  n = find (moved);
  delta = sum (nodeEnergy(n + nNodes * (new(n) - 1)) - nodeEnergy(n + nNodes * (old(n) - 1)));
  e = find (moved(edgeEnds(:, 1)) | moved(edgeEnds(:, 2)));
  i = edgeEnds(e, 1);
  j = edgeEnds(e, 2);
  base = K * K * (e - 1);
  delta = delta + sum (edgeEnergy(new(i) + K * (new(j) - 1) + base) ...
                       - edgeEnergy(old(i) + K * (old(j) - 1) + base));
end
