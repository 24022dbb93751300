function energy = orvel_compact_energy (nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds, y)
  % ORVEL_COMPACT_ENERGY  Energy of a labelling of a compact energy model.
  %   ENERGY = ORVEL_COMPACT_ENERGY (NODEENERGY, EDGETABLES, EDGETABLE,
  %       EDGEWEIGHT, EDGEENDS, Y)
  %   The node energies of the chosen states, in node order, then the edge
  %   energies EDGEWEIGHT(e) * EDGETABLES(y(a), y(b), EDGETABLE(e)), in edge
  %   order, summed; Y holds 1-based states.
  %
  %   Example:
  %     orvel_compact_energy ([0 1; 2 0], 1 - eye (2), int32 (1), 3, int32 ([1 2]), [1 1])
  %
  %   See also orvel_energy_model, Orvel_MinSum_TreeWeighted.
  orvel_check_classes ('orvel_compact_energy', 'nodeEnergy', nodeEnergy, 'double', ...
                       'edgeTables', edgeTables, 'double', 'edgeTable', edgeTable, 'int32', ...
                       'edgeWeight', edgeWeight, 'double', 'edgeEnds', edgeEnds, 'int32', ...
                       'y', y, 'numeric');
  [nNodes, K] = size (nodeEnergy);
  y = double (y(:));
  a = double (edgeEnds(:, 1));
  b = double (edgeEnds(:, 2));
  nodeTerms = nodeEnergy((1:nNodes)' + nNodes * (y - 1));
  edgeTerms = edgeWeight(:) .* edgeTables(y(a) + K * (y(b) - 1) + K * K * (double (edgeTable(:)) - 1));
  energy = sum ([nodeTerms; edgeTerms]);
end
