function energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y, form)
  % ORVEL_LABELING_ENERGY  Energy of a labelling: the node energies of the
  %   chosen states plus the edge energies of the chosen pairs.
  %   ENERGY = ORVEL_LABELING_ENERGY (NODEENERGY, EDGEENERGY, EDGEENDS, Y)
  %   with NODEENERGY nNodes x maxState, EDGEENERGY maxState x maxState x
  %   nEdges (first axis the state of EDGEENDS(e,1)) and Y 1-based states.
  %   ENERGY = ORVEL_LABELING_ENERGY (NODEPOT, EDGEPOT, EDGEENDS, Y, 'potentials')
  %   takes the potential tables and -log of the entries it reads only: the
  %   same bits as on the energy tables, without making them. Lower is
  %   better: the move loops, the min-sum decoders and the demo report this
  %   energy (for potentials from orvel_potentials, add its SHIFT to the
  %   'potentials' form to get the energy of the energies you started from).
  %
  %   Example: node energies 0 + 0 + 0, edge energies 1 + 1
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     nodeEnergy = [0 1; 2 0; 0 3];  edgeEnergy = repmat ([0 1; 1 0], [1 1 2]);
  %     energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, [1 2 1])
  orvel_check_classes ('orvel_labeling_energy', 'nodeEnergy', nodeEnergy, 'double', ...
                       'edgeEnergy', edgeEnergy, 'double', 'edgeEnds', edgeEnds, 'int32', ...
                       'y', y, 'numeric');
  [nNodes, K] = size (nodeEnergy);
  nEdges = orvel_edge_count ('orvel_labeling_energy', edgeEnds, nNodes);
  if (numel (edgeEnergy) < K * K * nEdges)
    error ('Orvel:labeling_energy:tooFewElements', ...
           'orvel_labeling_energy: edgeEnergy has %d values; it needs maxState*maxState*nEdges = %d', ...
           numel (edgeEnergy), K * K * nEdges);
  end
  y = double (y(:));
  if (numel (y) ~= nNodes)
    error ('Orvel:labeling_energy:labelCount', ...
           'orvel_labeling_energy: y has %d labels; nodeEnergy has %d rows (nodes)', numel (y), nNodes);
  end
  bad = find (y ~= fix (y) | y < 1 | y > K, 1);
  if (~isempty (bad))
    hint = '';
    if (all (y >= 0 & y < K & y == fix (y)))
      hint = ' (they look 0-based: pass y + 1)';
    end
    error ('Orvel:labeling_energy:labelOutOfRange', ...
           'orvel_labeling_energy: y(%d) is %g; labels are states 1..maxState = 1..%d%s', ...
           bad, y(bad), K, hint);
  end
  ends = double (edgeEnds(:, 1:2));
  at = y(ends(:, 1)) + K * (y(ends(:, 2)) - 1) + K * K * (0:nEdges - 1)';
  nodeTerms = nodeEnergy((1:nNodes)' + nNodes * (y - 1));
  edgeTerms = edgeEnergy(at);
  if (nargin > 4 && strcmp (form, 'potentials'))
    nodeTerms = -log (nodeTerms);
    edgeTerms = -log (edgeTerms);
  end
  energy = sum (nodeTerms) + sum (edgeTerms);
end
