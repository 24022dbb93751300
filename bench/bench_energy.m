function results = bench_energy (scales, maxIter)
  % BENCH_ENERGY  The tree-reweighted min-sum decoder against the project's
  %   other decoders on generated stereo-like models, at equal time.
  %   RESULTS = BENCH_ENERGY (SCALES, MAXITER): SCALES the image scale of the
  %   tsukuba-, venus- and teddy-like models (demo/orvel_stereo_model.m;
  %   default [0.5 0.4 0.15], so that the dense tables of the max-product
  %   decoders fit in memory), MAXITER the iterations of the min-sum decoder
  %   (default 200).
  %
  %   Run from the repository root, after the build:
  %     octave-cli --eval "addpath('build/toolbox','demo','bench'); bench_energy"
  %
  %   Each other decoder runs once to its own end: loopy and tree-reweighted
  %   max-product (weight (nNodes-1)/nEdges on every edge) on potentials
  %   exp(-E) for at most 100 sweeps, each node then taking its largest
  %   belief; expansion and expansion-shrink moves (examples/) from each
  %   node's best state. The tree-reweighted min-sum decoder runs once with
  %   its trace; its energy "at time t" is the best energy of the iterations
  %   finished by t, at its mean time per iteration. The gap column is that
  %   energy's excess over the decoder's own, in percent (negative: lower).
  if (nargin < 1), scales = [0.5 0.4 0.15]; end
  if (nargin < 2), maxIter = 200; end
  names = {'tsukuba', 'venus', 'teddy'};
  results = struct ('model', {}, 'decoder', {}, 'seconds', {}, 'energy', {}, 'minSumAtTime', {}, 'gap', {});
  for k = 1:numel (names)
    m = orvel_stereo_model (names{k}, scales(k), 1);
    args = {m.nodeEnergy, m.edgeTables, m.edgeTable, m.edgeWeight, m.edgeEnds, m.nStates, m.V, m.E};
    nEdges = size (m.edgeEnds, 1);
    fprintf ('\n%s-like %dx%d, %d labels, %d edges\n', names{k}, m.cols, m.rows, m.labels, nEdges);
    tic;
    [y, energy, bound, trace] = Orvel_MinSum_TreeWeighted (args{:}, int32 (maxIter));
    tMinSum = toc;
    perIter = tMinSum / size (trace, 1);
    best = cummin (trace(:, 1));
    at = @(t) best(max (1, min (numel (best), floor (t / perIter))));
    fprintf ('  %-28s %9s %14s %14s %9s\n', 'decoder', 'seconds', 'energy', 'min-sum then', 'gap %');
    fprintf ('  %-28s %9.2f %14.1f %14s %9s   (bound %.1f, %d iterations)\n', ...
             'tree-reweighted min-sum', tMinSum, energy, '', '', bound, size (trace, 1));
    [nodePot, edgePot] = orvel_potential_model (m.nodeEnergy, m.edgeTables, m.edgeTable, m.edgeWeight, 1);
    others = {
      'loopy max-product', @() argmaxLabels (Orvel_MaxMarg_Loopy (nodePot, edgePot, m.edgeEnds, m.nStates, m.V, m.E, int32 (100)))
      'tree-reweighted max-product', @() argmaxLabels (Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, m.edgeEnds, m.nStates, m.V, m.E, int32 (100), ((size (nodePot, 1) - 1) / nEdges) * ones (nEdges, 1)))
      'expansion moves', @() orvel_alpha_expansion (nodePot, edgePot, m.edgeEnds)
      'expansion-shrink moves', @() orvel_expand_shrink (nodePot, edgePot, m.edgeEnds)
    };
    for d = 1:size (others, 1)
      if (d > 2 && ~exist ('orvel_alpha_expansion', 'file'))
        continue;
      end
      tic;
      labels = others{d, 2} ();
      t = toc;
      if (any (isnan (labels)))
        fprintf ('  %-28s %9.2f   underflow: NaN beliefs\n', others{d, 1}, t);
        continue;
      end
      e = orvel_compact_energy (m.nodeEnergy, m.edgeTables, m.edgeTable, m.edgeWeight, m.edgeEnds, labels);
      then = at (t);
      gap = 100 * (then - e) / abs (e);
      fprintf ('  %-28s %9.2f %14.1f %14.1f %9.3f\n', others{d, 1}, t, e, then, gap);
      results(end + 1) = struct ('model', names{k}, 'decoder', others{d, 1}, 'seconds', t, ...
                                 'energy', e, 'minSumAtTime', then, 'gap', gap);
    end
    clear nodePot edgePot;
  end
end

function y = argmaxLabels (nodeBel)
  [top, y] = max (nodeBel, [], 2);
  y(isnan (top)) = NaN;
end
