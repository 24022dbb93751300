function results = orvel_demo_decode (m, outDir)
  % ORVEL_DEMO_DECODE  Decode the demo image with both message-passing decoders.
  %   RESULTS = ORVEL_DEMO_DECODE (M, OUTDIR) takes the model M of
  %   orvel_demo_image and decodes it with Orvel_MaxMarg_Loopy and with
  %   Orvel_MaxMarg_TreeWeighted (every grid edge weighted (nNodes-1)/nEdges,
  %   the edge appearance probability of a spanning tree), each until its
  %   stop rule holds (at most 1000 sweeps), taking the state of largest
  %   belief per pixel. Prints the sweeps, whether the stop rule was met, the
  %   time and the pixel error of each, draws decode.png into OUTDIR, and
  %   returns a struct array with fields name, labels (rows x
  %   cols, 1-based states) and seconds.
  maxIter = int32 (1000);
  nEdges = size (m.edgeEnds, 1);
  weights = (m.nNodes - 1) / nEdges * ones (nEdges, 1);
  decoders = {
    'loopy max-product', 'loopy.png', ...
      @() Orvel_MaxMarg_Loopy (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, m.V, m.E, maxIter)
    'tree-reweighted max-product', 'trw.png', ...
      @() Orvel_MaxMarg_TreeWeighted (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, m.V, m.E, ...
                                      maxIter, weights)
  };
  nLevels = numel (m.levels);
  [~, nearest] = max (m.nodePot, [], 2);   % each pixel on its own, for comparison
  fprintf ('pixel error of the nearest grey level alone: %.2f%%\n', ...
           100 * mean (nearest ~= m.truth(:)));

  results = struct ('name', {}, 'labels', {}, 'seconds', {});
  for k = 1:size (decoders, 1)
    [name, file, decode] = decoders{k, :};
    fprintf ('decoding with the %s decoder (at most %d sweeps) ...\n', name, maxIter);
    tic ();
    [nodeBel, sweeps, converged] = decode ();
    [~, y] = max (nodeBel, [], 2);
    seconds = toc ();
    labels = reshape (y, m.rows, m.cols);
    if (converged)
      state = sprintf ('converged after %d sweeps', sweeps);
    else
      state = sprintf ('NOT converged: still changing after %d sweeps', sweeps);
    end
    fprintf ('  %s: %s, %.3f s, pixel error %.2f%%\n', name, state, seconds, ...
             100 * mean (labels(:) ~= m.truth(:)));
    results(end + 1) = struct ('name', name, 'labels', labels, 'seconds', seconds);
  end
  orvel_demo_panels (m, results, fullfile (outDir, 'decode.png'), ...
                     sprintf ('Message-passing decoders, each until its stop rule holds (at most %d sweeps)', maxIter));
end
