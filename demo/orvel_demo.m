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
  parts = {'orvel_demo_decode', 'orvel_demo_moves', 'orvel_demo_observed'};
  for k = 1:numel (parts)
    if (exist (parts{k}, 'file'))
      results = [results, feval(parts{k}, m, outDir)];
    end
  end
  if (exist ('orvel_demo_train', 'file'))
    orvel_demo_train (outDir);
  end
  if (exist ('orvel_demo_table', 'file'))
    orvel_demo_table (m, results);
  end
  fprintf ('pictures in %s\n', outDir);
end
