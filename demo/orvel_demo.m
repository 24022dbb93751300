function orvel_demo (outDir)
  % ORVEL_DEMO  The main Orvel demo: decode a noisy image with every decoder,
  % decode under observed pixels, train a CRF, and compare. Pictures go to
  % OUTDIR (default: ./demo-output).
  if (nargin < 1)
    outDir = fullfile (pwd (), 'demo-output');
  end
  if (~exist (outDir, 'dir'))
    mkdir (outDir);
  end

  m = orvel_demo_image (128, 128, 4, 0.35, 1);
  fprintf ('noisy %dx%d image, %d grey levels: %d nodes, %d edges\n', m.rows, m.cols, ...
           numel (m.levels), m.nNodes, size (m.edgeEnds, 1));

  results = struct ('name', {}, 'labels', {}, 'seconds', {});
  results = [results, orvel_demo_decode(m, outDir), orvel_demo_moves(m, outDir), ...
             orvel_demo_observed(m, outDir)];
  orvel_demo_train (outDir);
  orvel_demo_table (m, results);
  orvel_demo_stereo (outDir);
  fprintf ('pictures in %s\n', outDir);
end
