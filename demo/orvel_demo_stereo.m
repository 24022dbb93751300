function orvel_demo_stereo (outDir)
  % ORVEL_DEMO_STEREO  Decode a generated stereo pair in energies: the
  %   tree-reweighted min-sum decoder prints its labelling's energy and its
  %   lower bound per iteration, then min-sum loopy propagation for
  %   comparison; the disparity picture goes to OUTDIR/stereo_disparity.png.
  if (nargin < 1)
    outDir = fullfile (pwd (), 'demo-output');
  end
  m = orvel_stereo_model ('tsukuba', 0.5, 1);
  fprintf ('stereo: generated %dx%d pair, %d disparities, one shared table 20*min(2,|a-b|)\n', ...
           m.cols, m.rows, m.labels);
  args = {m.nodeEnergy, m.edgeTables, m.edgeTable, m.edgeWeight, m.edgeEnds, m.nStates, m.V, m.E};
  tic;
  [y, energy, bound, trace] = Orvel_MinSum_TreeWeighted (args{:}, int32 (40));
  seconds = toc;
  fprintf ('  %9s %14s %14s\n', 'iteration', 'energy', 'lower bound');
  for k = 1:size (trace, 1)
    fprintf ('  %9d %14.1f %14.1f\n', k, trace(k, 1), trace(k, 2));
  end
  fprintf ('  tree-reweighted: energy %.1f, bound %.1f (within %.3f%%), %.2f s, %.1f%% of pixels at the true disparity\n', ...
           energy, bound, 100 * (energy - bound) / abs (bound), seconds, ...
           100 * mean (double (y) == m.truth(:) + 1));
  tic;
  [yLoopy, energyLoopy] = Orvel_MinSum_Loopy (args{:}, int32 (40));
  fprintf ('  loopy min-sum: energy %.1f (%.3f%% above the bound), %.2f s\n', energyLoopy, ...
           100 * (energyLoopy - bound) / abs (bound), toc);

  f = orvel_demo_figure (1400, 400);
  colormap (jet (m.labels));
  subplot (1, 3, 1);
  imagesc (m.truth, [0 m.labels - 1]); axis image;
  title (colorbar (), 'disparity');
  xlabel ('column'); ylabel ('row');
  title ('generated disparity');
  subplot (1, 3, 2);
  imagesc (reshape (double (y) - 1, m.rows, m.cols), [0 m.labels - 1]); axis image;
  title (colorbar (), 'disparity');
  xlabel ('column'); ylabel ('row');
  title (sprintf ('decoded, %d iterations', size (trace, 1)));
  subplot (1, 3, 3);
  k = 1:size (trace, 1);
  plot (k, trace(k, 1), '-', k, trace(k, 2), '--', 'linewidth', 1.5);
  xlim ([1 max(2, k(end))]);
  xlabel ('iteration'); ylabel ('energy (lower is better)');
  legend ('energy of the labelling', 'lower bound', 'location', 'northeast');
  title ('energy and lower bound per iteration');
  orvel_demo_print (f, fullfile (outDir, 'stereo_disparity.png'));
end
