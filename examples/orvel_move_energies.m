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
  elseif (numel (edgePot) > K * K * nEdges)
    edgePot = edgePot(1:K * K * nEdges);
  end
  edgePot = reshape (edgePot, K, K, nEdges);   % shares the data: no copy
  nodeEnergy = energy (nodePot, 'nodePot');
  edgeEnergy = energy (edgePot, 'edgePot');
end

function E = energy (p, name)
  % A negative entry would make log complex, so it is refused first; zero,
  % Inf and NaN show as a non-finite energy.
  if (min (p(:)) <= 0)
    bad = find (p <= 0, 1);
  else
    E = -log (p);
    if (all (isfinite (E(:))))
      return;
    end
    bad = find (~isfinite (E), 1);
  end
  error ('Orvel:moves:badPotential', ...
         '%s: entry %d is %g; the move loops need potentials in (0, Inf)', name, bad, p(bad));
end
