function energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y)
  % ORVEL_LABELING_ENERGY  Energy of a labelling: the node energies of the
  %   chosen states plus the edge energies of the chosen pairs.
  %   ENERGY = ORVEL_LABELING_ENERGY (NODEENERGY, EDGEENERGY, EDGEENDS, Y)
  %   with NODEENERGY nNodes x maxState, EDGEENERGY maxState x maxState x
  %   nEdges (first axis the state of EDGEENDS(e,1)) and Y 1-based states.
  [nNodes, K] = size (nodeEnergy);
  y = double (y(:));
  nEdges = rows (edgeEnds);
  at = y(edgeEnds(:, 1)) + K * (y(edgeEnds(:, 2)) - 1) + K * K * (0:nEdges - 1)';
  energy = sum (nodeEnergy((1:nNodes)' + nNodes * (y - 1))) + sum (edgeEnergy(at));
end
