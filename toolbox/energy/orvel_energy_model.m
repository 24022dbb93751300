function [nodeEnergy, edgeTables, edgeTable, edgeWeight] = orvel_energy_model (nodePot, edgePot, edgeEnds, nStates)
  % ORVEL_ENERGY_MODEL  The compact energy model of a dense probability model.
  %   [NODEENERGY, EDGETABLES, EDGETABLE, EDGEWEIGHT] = ORVEL_ENERGY_MODEL (NODEPOT,
  %       EDGEPOT, EDGEENDS, NSTATES)
  %
  %   NODEPOT, EDGEPOT, EDGEENDS, NSTATES  the model of the max-product
  %   decoders (potentials >= 0, EDGEPOT maxState x maxState x nEdges).
  %
  %   NODEENERGY  -log (NODEPOT): a zero potential becomes +Inf, a forbidden
  %               state; states beyond NSTATES(n) are +Inf too.
  %   EDGETABLES  the distinct edge energy tables -log (EDGEPOT(:, :, e)), with
  %               entries beyond the states of an edge's ends set to 0.
  %   EDGETABLE   int32, per edge the number of its table.
  %   EDGEWEIGHT  ones: every edge's energy is its table.
  %   Edges with equal tables (to the bit) share one, so a model whose edges
  %   repeat a few tables needs few. An edge potential of 0, a negative
  %   potential or NaN is refused (Orvel:energy_model:badPotential): edge
  %   tables must stay finite; forbid states through NODEPOT instead.
  %
  %   Example: the compact form of a 3-node Potts chain
  %     nodePot = [1 2; 2 1; 1 1];
  %     edgePot = repmat ([2 1; 1 2], [1 1 2]);
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     [nodeEnergy, tables, edgeTable, weight] = orvel_energy_model (nodePot, ...
  %         edgePot, edgeEnds, int32 ([2 2 2]))
  %
  %   See also orvel_potential_model, orvel_compact_energy, Orvel_MinSum_TreeWeighted.
  orvel_check_classes ('orvel_energy_model', 'nodePot', nodePot, 'double', ...
                       'edgePot', edgePot, 'double', 'edgeEnds', edgeEnds, 'int32', ...
                       'nStates', nStates, 'int32');
  [nNodes, K] = size (nodePot);
  nEdges = orvel_edge_count ('orvel_energy_model', edgeEnds, nNodes);
  if (numel (nStates) ~= nNodes)
    error ('Orvel:energy_model:stateCountCount', ...
           'orvel_energy_model: nStates has %d entries; nodePot has %d rows (nodes)', ...
           numel (nStates), nNodes);
  end
  nStates = double (nStates(:));
  if (numel (edgePot) < K * K * nEdges)
    error ('Orvel:energy_model:tooFewElements', ...
           'orvel_energy_model: edgePot has %d values; it needs maxState*maxState*nEdges = %d', numel (edgePot), K * K * nEdges);
  end
  % Entries beyond nStates(n) are never read, as for the edges below: only
  % the states a node has are checked, and the rest become +Inf.
  nodeUsed = bsxfun (@le, 1:K, nStates);
  bad = find (nodeUsed & (nodePot < 0 | isnan (nodePot)), 1);
  if (~isempty (bad))
    error ('Orvel:energy_model:badPotential', 'orvel_energy_model: nodePot: entry %d is %g; potentials must be >= 0', bad, nodePot(bad));
  end
  nodePot(~nodeUsed) = 0;
  nodeEnergy = -log (nodePot);
  edgePot = reshape (edgePot(1:K * K * nEdges), K, K, nEdges);
  a = double (edgeEnds(:, 1));
  b = double (edgeEnds(:, 2));
  [s1, s2] = ndgrid (1:K, 1:K);
  % Entries beyond the states of the ends carry no meaning: energy 0.
  used = bsxfun (@le, s1(:), nStates(a)') & bsxfun (@le, s2(:), nStates(b)');
  columns = reshape (edgePot, K * K, nEdges);
  bad = find (used & ~(columns > 0 & columns < Inf), 1);
  if (~isempty (bad))
    [s, e] = ind2sub ([K * K, nEdges], bad);
    error ('Orvel:energy_model:badPotential', ...
           'orvel_energy_model: edgePot: entry (%d,%d,%d) is %g; edge potentials must lie in (0, Inf)', ...
           s1(s), s2(s), e, columns(bad));
  end
  columns = -log (columns);
  columns(~used) = 0;
  [tables, ~, j] = unique (columns', 'rows');
  edgeTables = reshape (tables', K, K, size (tables, 1));
  edgeTable = int32 (j(:));
  edgeWeight = ones (nEdges, 1);
end
