function results = orvel_demo_observed (m, outDir)
  % ORVEL_DEMO_OBSERVED  Decode the demo image with some pixels known.
  %   RESULTS = ORVEL_DEMO_OBSERVED (M, OUTDIR) takes the model M of
  %   orvel_demo_image, observes every 7th pixel (column-major) in its true
  %   state, reduces the model to the other pixels with Orvel_reduceObserved,
  %   decodes the reduced model with the loopy max-product decoder, and maps
  %   the states back with newNodeNum. Draws observed.png into OUTDIR (the
  %   observed pixels marked) and
  %   returns a struct with fields name, labels (rows x cols, 1-based) and
  %   seconds (reduction, index and decoding together).
  maxIter = int32 (100);
  stride = 7;
  known = (1:stride:m.nNodes)';
  clamped = zeros (m.nNodes, 1, 'int32');
  clamped(known) = int32 (m.truth(known));

  tic ();
  [rNodePot, newNodeNum, rNStates, rEdgePot, rEdgeEnds] = ...
      Orvel_reduceObserved (m.nodePot, m.edgePot, m.nStates, m.edgeEnds, m.V, m.E, clamped);
  [rV, rE] = Orvel_buildIncidence (rEdgeEnds, int32 (size (rNodePot, 1)));
  nodeBel = Orvel_MaxMarg_Loopy (rNodePot, rEdgePot, rEdgeEnds, rNStates, rV, rE, maxIter);
  [~, s] = max (nodeBel, [], 2);
  y = double (clamped);
  free = newNodeNum > 0;
  y(free) = s(newNodeNum(free));
  seconds = toc ();

  labels = reshape (y, m.rows, m.cols);
  fprintf ('observed %d of %d pixels; the reduced model has %d nodes and %d edges\n', ...
           numel (known), m.nNodes, size (rNodePot, 1), size (rEdgeEnds, 1));
  results = struct ('name', sprintf ('loopy, 1 in %d pixels observed', stride), ...
                    'labels', labels, 'seconds', seconds);
  observed = false (m.rows, m.cols);
  observed(known) = true;
  orvel_demo_panels (m, results, fullfile (outDir, 'observed.png'), ...
                     sprintf ('Decoding with every %dth pixel observed: reduce, decode, map back', stride), ...
                     observed);
end
