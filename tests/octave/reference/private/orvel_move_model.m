function edgePot = orvel_move_model (nodePot, edgePot, edgeEnds)
  % ORVEL_MOVE_MODEL  The model checks of the move loops, in one pass per table.
  %   EDGEPOT = ORVEL_MOVE_MODEL (NODEPOT, EDGEPOT, EDGEENDS) refuses an
  %   EDGEPOT of fewer than maxState*maxState*nEdges values
  %   (Orvel:moves:tooFewElements) and potentials that are not positive and
  %   finite, whose energies a minimum cut cannot carry
  %   (Orvel:moves:badPotential); returns EDGEPOT as maxState x maxState x
  %   nEdges, sharing its data when it holds exactly that many values.
  %
  %   Example:
  %     edgePot = orvel_move_model ([0.5 0.5; 1 2], ones (1, 4), int32 ([1 2]))   % 2 x 2 x 1
  orvel_check_classes ('orvel_move_model', 'nodePot', nodePot, 'double', ...
                       'edgePot', edgePot, 'double', 'edgeEnds', edgeEnds, 'int32');
  [nNodes, maxState] = size (nodePot);
  nEdges = size (edgeEnds, 1);
  if (numel (edgePot) < maxState * maxState * nEdges)
    error ('Orvel:moves:tooFewElements', 'edgePot has %d values; it needs maxState*maxState*nEdges = %d', ...
           numel (edgePot), maxState * maxState * nEdges);
  elseif (numel (edgePot) > maxState * maxState * nEdges)
    edgePot = edgePot(1:maxState * maxState * nEdges);
  end
  edgePot = reshape (edgePot, maxState, maxState, nEdges);   % shares the data: no copy
  check (nodePot, 'nodePot');
  check (edgePot, 'edgePot');
end

function check (p, name)
  bad = orvel_bad_potential (p);
  if (bad > 0)
    error ('Orvel:moves:badPotential', ...
           '%s: entry %d is %g; the move loops need potentials in (0, Inf)', name, bad, p(bad));
  end
end
