function delta = orvel_energy_change (nodeEnergy, edgeEnergy, edgeEnds, y, candidate, form)
  % ORVEL_ENERGY_CHANGE  Energy of CANDIDATE minus that of Y, summed over the
  %   nodes that change and the edges that touch them only.
  %   DELTA = ORVEL_ENERGY_CHANGE (NODEENERGY, EDGEENERGY, EDGEENDS, Y, CANDIDATE)
  %   with the tables of orvel_labeling_energy and two labellings;
  %   DELTA = ORVEL_ENERGY_CHANGE (NODEPOT, EDGEPOT, EDGEENDS, Y, CANDIDATE, 'potentials')
  %   takes -log of the entries it reads only (the same bits).
  %
  %   Example: node 2 gains 2, its edges lose 1 each
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     nodeEnergy = [0 1; 2 0; 0 3];  edgeEnergy = repmat ([0 1; 1 0], [1 1 2]);
  %     delta = orvel_energy_change (nodeEnergy, edgeEnergy, edgeEnds, [1 2 1], [1 1 1])
  orvel_check_classes ('orvel_energy_change', 'nodeEnergy', nodeEnergy, 'double', ...
                       'edgeEnergy', edgeEnergy, 'double', 'edgeEnds', edgeEnds, 'int32', ...
                       'y', y, 'numeric', 'candidate', candidate, 'numeric');
  [nNodes, maxState] = size (nodeEnergy);
  energy = @(x) x;
  if (nargin > 5 && strcmp (form, 'potentials'))
    energy = @(x) -log (x);
  end
  moved = candidate(:) ~= y(:);
  old = double (y(:));
  new = double (candidate(:));
  n = find (moved);
  delta = sum (energy (nodeEnergy(n + nNodes * (new(n) - 1))) - energy (nodeEnergy(n + nNodes * (old(n) - 1))));
  e = find (moved(edgeEnds(:, 1)) | moved(edgeEnds(:, 2)));
  i = edgeEnds(e, 1);
  j = edgeEnds(e, 2);
  base = maxState * maxState * (e - 1);
  delta = delta + sum (energy (edgeEnergy(new(i) + maxState * (new(j) - 1) + base)) ...
                       - energy (edgeEnergy(old(i) + maxState * (old(j) - 1) + base)));
end
