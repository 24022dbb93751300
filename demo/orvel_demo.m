function orvel_demo (outDir)
  % ORVEL_DEMO  The main Orvel demo. Pictures and tables go to OUTDIR.
  if (nargin < 1)
    outDir = fullfile (pwd (), 'demo-output');
  end
  if (~exist (outDir, 'dir'))
    mkdir (outDir);
  end
  % A 4-connected grid and its incidence index, the set-up every decoder needs.
  rows = 4; cols = 5;
  [edgeEnds, nNodes] = orvel_grid_edges (rows, cols);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  fprintf ('grid %dx%d: %d nodes, %d edges\n', rows, cols, nNodes, size (edgeEnds, 1));
  for n = [1, 7, nNodes]
    fprintf ('  node %2d: edges %s\n', n, mat2str (double (E(V(n):V(n+1)-1))'));
  end
end
