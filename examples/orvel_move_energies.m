function [nodeEnergy, edgeEnergy] = orvel_move_energies (nodePot, edgePot, edgeEnds)
  % ORVEL_MOVE_ENERGIES  Energy tables -log(p) of a model, made once per decode.
  %   [NODEENERGY, EDGEENERGY] = ORVEL_MOVE_ENERGIES (NODEPOT, EDGEPOT, EDGEENDS)
  %   refuses potentials that are not positive and finite, whose energies a
  %   minimum cut cannot carry (Orvel:moves:badPotential), and returns
  %   EDGEENERGY as maxState x maxState x nEdges.
  [nNodes, K] = size (nodePot);
  nEdges = rows (edgeEnds);
  if (numel (edgePot) < K * K * nEdges)
    error ('Orvel:moves:tooFewElements', 'edgePot has %d values; it needs maxState*maxState*nEdges = %d', ...
           numel (edgePot), K * K * nEdges);
  end
  edgePot = reshape (edgePot(1:K * K * nEdges), K, K, nEdges);
  checkPositive (nodePot, 'nodePot');
  checkPositive (edgePot, 'edgePot');
  nodeEnergy = -log (nodePot);
  edgeEnergy = -log (edgePot);
end

function checkPositive (p, name)
  bad = find (! (p > 0 & p < Inf), 1);
  if (! isempty (bad))
    error ('Orvel:moves:badPotential', ...
           '%s: entry %d is %g; the move loops need potentials in (0, Inf)', name, bad, p(bad));
  end
end
