function energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y, form)
  % ORVEL_LABELING_ENERGY  Energy of a labelling: the node energies of the
  %   chosen states plus the edge energies of the chosen pairs.
  %   ENERGY = ORVEL_LABELING_ENERGY (NODEENERGY, EDGEENERGY, EDGEENDS, Y)
  %   with NODEENERGY nNodes x maxState, EDGEENERGY maxState x maxState x
  %   nEdges (first axis the state of EDGEENDS(e,1)) and Y 1-based states.
  %   ENERGY = ORVEL_LABELING_ENERGY (NODEPOT, EDGEPOT, EDGEENDS, Y, 'potentials')
  %   takes the potential tables and -log of the entries it reads only: the
  %   same bits as on the energy tables, without making them.
  %
  %   Example: node energies 0 + 0 + 0, edge energies 1 + 1
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     nodeEnergy = [0 1; 2 0; 0 3];  edgeEnergy = repmat ([0 1; 1 0], [1 1 2]);
  %     energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, [1 2 1])
  [nNodes, K] = size (nodeEnergy);
  y = double (y(:));
  nEdges = size (edgeEnds, 1);
  at = y(edgeEnds(:, 1)) + K * (y(edgeEnds(:, 2)) - 1) + K * K * (0:nEdges - 1)';
  nodeTerms = nodeEnergy((1:nNodes)' + nNodes * (y - 1));
  edgeTerms = edgeEnergy(at);
  if (nargin > 4 && strcmp (form, 'potentials'))
    nodeTerms = -log (nodeTerms);
    edgeTerms = -log (edgeTerms);
  end
  energy = sum (nodeTerms) + sum (edgeTerms);
end
