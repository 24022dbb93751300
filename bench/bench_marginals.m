function bench_marginals (repeats)
  % BENCH_MARGINALS  Tree-reweighted against loopy sum-product, per sweep,
  % side by side in one Octave process: Orvel_Marg_TreeWeighted (weights
  % (nNodes - 1) / nEdges) and Orvel_Marg_Loopy on a 128x128 grid of random
  % potentials in [0.1, 1.1) with 2 and 5 states, each at most 20 sweeps;
  % the time of a call divided by the sweeps it ran. REPEATS interleaved
  % pairs (default 5); the ratio's median with its range.
  %   ORVEL_NUM_THREADS=1 octave-cli --eval "addpath('build/toolbox'); addpath('bench'); bench_marginals (5);"
  if (nargin < 1)
    repeats = 5;
  end
  side = 128;
  N = side^2;
  edgeEnds = orvel_grid_edges (side, side);
  M = size (edgeEnds, 1);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (N));
  w = repmat ((N - 1) / M, M, 1);
  for S = [2 5]
    rand ('seed', 3);
    np = rand (N, S) + 0.1;
    ep = rand (S, S, M) + 0.1;
    ns = repmat (int32 (S), N, 1);
    r = zeros (repeats, 1);
    for k = 1:repeats
      tic;
      [~, ~, ~, a] = Orvel_Marg_Loopy (np, ep, edgeEnds, ns, V, E, int32 (20));
      loopy = toc / double (a);
      tic;
      [~, ~, ~, b] = Orvel_Marg_TreeWeighted (np, ep, edgeEnds, ns, V, E, int32 (20), w);
      weighted = toc / double (b);
      r(k) = weighted / loopy;
    end
    printf ('%dx%d grid, %d states: tree-reweighted / loopy time per sweep %.2f [%.2f %.2f]\n', ...
            side, side, S, median (r), min (r), max (r));
  end
end
