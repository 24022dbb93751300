function results = orvel_demo_observed (m, outDir)
  % ORVEL_DEMO_OBSERVED  Decode the demo image with some pixels known.
  %   RESULTS = ORVEL_DEMO_OBSERVED (M, OUTDIR) takes the model M of
  %   orvel_demo_image, observes every 7th pixel (column-major) in its true
  %   state and decodes the others with orvel_decode_observed: the model
  %   reduced to them (Orvel_reduceObserved), decoded by loopy max-product,
  %   the states mapped back. Draws observed.png into OUTDIR (the observed
  %   pixels marked) and returns a struct with fields name, labels (rows x
  %   cols, 1-based) and seconds (reduction, index and decoding together).
  maxIter = int32 (100);
  stride = 7;
  known = (1:stride:m.nNodes)';
  clamped = zeros (m.nNodes, 1, 'int32');
  clamped(known) = int32 (m.truth(known));

  tic ();
  y = orvel_decode_observed (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, clamped, maxIter);
  seconds = toc ();

  labels = reshape (double (y), m.rows, m.cols);
  free = clamped == 0;
  fprintf ('observed %d of %d pixels; the reduced model has %d nodes and %d edges\n', ...
           numel (known), m.nNodes, nnz (free), nnz (free(m.edgeEnds(:, 1)) & free(m.edgeEnds(:, 2))));
  results = struct ('name', sprintf ('loopy, 1 in %d pixels observed', stride), ...
                    'labels', labels, 'seconds', seconds);
  observed = false (m.rows, m.cols);
  observed(known) = true;
  orvel_demo_panels (m, results, fullfile (outDir, 'observed.png'), ...
                     sprintf ('Decoding with every %dth pixel observed: reduce, decode, map back', stride), ...
                     observed);
end
