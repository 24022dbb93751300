function T = bench_conditional (buildDir)
  % BENCH_CONDITIONAL  Pseudo-likelihood objective per instance: the plug-ins
  % (Orvel_Cond_featurePots then Orvel_Cond_PseudoLoss) against a vectorised
  % Octave version of the same objective, side by side with the compiled
  % kernels and their plain transcriptions (bench_conditional program).
  %   octave-cli --eval "addpath('<build>/toolbox'); addpath('bench'); bench_conditional('<build>');"
  % Grid models with 10 node and 5 edge features, tied parameters (one per
  % state and feature, one per state pair and feature), 10 instances; each
  % time is the whole objective over the instances divided by their number,
  % the best of several rounds.
  if (nargin < 1)
    buildDir = fullfile (fileparts (mfilename ('fullpath')), '..', 'build');
  end
  shapes = [64 2; 64 5; 4 2; 4 5];
  T = zeros (rows (shapes), 3);
  printf ('%-12s %14s %14s %8s\n', 'grid, S', 'plug-ins (us)', 'Octave (us)', 'ratio');
  for k = 1:rows (shapes)
    m = grid_model (shapes(k, 1), shapes(k, 2), 10);
    c = vec_prepare (m);
    [l1, g1] = plugin_objective (m.params, m);
    [l2, g2] = vec_objective (m.params, m, c);
    err = max (abs ([l1 - l2; g1 - g2])) / max (1, max (abs ([l1; g1])));
    if (err > 1e-10)
      error ('bench_conditional: the Octave version disagrees by %g', err);
    end
    rounds = max (3, round (2e4 / (shapes(k, 1)^2)));
    tp = orvel_best_time (@() plugin_objective (m.params, m), rounds) / m.nInstances;
    to = orvel_best_time (@() vec_objective (m.params, m, c), rounds) / m.nInstances;
    T(k, :) = [tp, to, to / tp] .* [1e6 1e6 1];
    printf ('%3dx%-3d S=%d %14.1f %14.1f %7.2fx\n', shapes(k, 1), shapes(k, 1), shapes(k, 2), T(k, :));
  end

  program = fullfile (buildDir, 'bench', 'bench_conditional');
  if (exist (program, 'file'))
    printf ('\ncompiled kernels against their transcriptions (no host), per instance:\n');
    system ([program ' --benchmark_min_time=0.2 --benchmark_repetitions=5 ' ...
             '--benchmark_report_aggregates_only=true 2>/dev/null | grep -E "^Benchmark|median"']);
  end
end

% A side x side grid, every node with S states.
function m = grid_model (side, S, nInstances)
  rand ('seed', 3);  randn ('seed', 3);
  N = side^2;
  id = reshape (1:N, side, side);
  m.edgeEnds = int32 ([reshape(id(1:end-1, :), [], 1), reshape(id(2:end, :), [], 1);
                       reshape(id(:, 1:end-1), [], 1), reshape(id(:, 2:end), [], 1)]);
  M = rows (m.edgeEnds);
  nNF = 10;  nEF = 5;
  [m.V, m.E] = Orvel_buildIncidence (m.edgeEnds, int32 (N));
  m.nStates = int32 (repmat (S, N, 1));
  m.nodeMap = int32 (repmat (reshape (1:S*nNF, 1, S, nNF), N, 1, 1));
  m.edgeMap = int32 (repmat (reshape (S*nNF + (1:S*S*nEF), S, S, 1, nEF), 1, 1, M, 1));
  m.params = 0.3 * randn (S*nNF + S*S*nEF, 1);
  m.nodeFeatures = randn (nInstances, nNF, N);
  m.edgeFeatures = randn (nInstances, nEF, M);
  m.Y = int32 (randi (S, nInstances, N));
  m.nInstances = nInstances;
end

function [loss, grad] = plugin_objective (params, m)
  loss = zeros (1, 1);
  grad = zeros (numel (params), 1);
  for i = 1:m.nInstances
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, m.nodeFeatures, m.edgeFeatures, ...
                                                 m.nodeMap, m.edgeMap, m.nStates, m.edgeEnds, int32 (i));
    Orvel_Cond_PseudoLoss (loss, grad, int32 (i), nodePot, edgePot, m.edgeEnds, m.V, m.E, ...
                           m.nStates, m.nodeMap, m.edgeMap, m.nodeFeatures, m.edgeFeatures, m.Y);
  end
end

% What depends on the maps, the graph and the labels only, made once per data
% set. The vectorised version assumes every node has all maxState states, as
% in the benchmark's models.
function c = vec_prepare (m)
  [N, S, nNF] = size (m.nodeMap);
  M = rows (m.edgeEnds);
  c.N = N;  c.S = S;  c.M = M;  c.nNF = nNF;  c.nEF = size (m.edgeMap, 4);
  c.nodeOn = m.nodeMap > 0;
  c.nodeIdx = max (double (m.nodeMap), 1);
  c.nodeP = double (m.nodeMap(c.nodeOn));
  c.edgeOn = m.edgeMap > 0;
  c.edgeIdx = max (double (m.edgeMap), 1);
  c.edgeMap = double (m.edgeMap(:));
  c.a = double (m.edgeEnds(:, 1));
  c.b = double (m.edgeEnds(:, 2));
  c.Ia = sparse (c.a, 1:M, 1, N, M);
  c.Ib = sparse (c.b, 1:M, 1, N, M);
  slice = S * S * (0:M-1);                       % 0-based start of each edge's slice
  featureOffset = S * S * M * (0:c.nEF-1);
  states = (1:S)';
  % The labels are fixed, so the entries each instance reads are too.
  for i = 1:m.nInstances
    y = double (m.Y(i, :))';
    colIdx = states + S * (y(c.b)' - 1) + slice;  % (s, y(b), e): S x M
    rowIdx = y(c.a)' + S * (states - 1) + slice;  % (y(a), s, e)
    entries = [reshape(colIdx(:) + featureOffset, [], 1);
               reshape(rowIdx(:) + featureOffset, [], 1)];
    p = c.edgeMap(entries);
    on = p > 0;
    c.inst(i) = struct ('colIdx', colIdx(:), 'rowIdx', rowIdx(:), 'obs', (1:N)' + N * (y - 1), ...
                        'on', on, 'params', [c.nodeP; p(on)]);
  end
end

% The same objective in log space: each node's conditional needs only the
% edge scores with the other end at its observed state, so only those are
% formed, and no potential is exponentiated. Sums go through Octave's
% accumulation kernel directly (accumarray spends most of its time
% re-validating the same indices).
function [loss, grad] = vec_objective (params, m, c)
  N = c.N;  S = c.S;  M = c.M;  nNF = c.nNF;  nEF = c.nEF;
  Pn = params(c.nodeIdx) .* c.nodeOn;                        % N x S x nNF
  Pe = reshape (params(c.edgeIdx) .* c.edgeOn, S*S*M, nEF);   % entries x features
  loss = 0;
  grad = zeros (numel (params), 1);
  for i = 1:m.nInstances
    q = c.inst(i);
    Xn = reshape (m.nodeFeatures(i, :, :), nNF, N).';          % N x nNF
    XeT = reshape (reshape (m.edgeFeatures(i, :, :), nEF, M).', 1, M, nEF);
    colScore = sum (reshape (Pe(q.colIdx, :), S, M, nEF) .* XeT, 3);
    rowScore = sum (reshape (Pe(q.rowIdx, :), S, M, nEF) .* XeT, 3);
    L = sum (Pn .* reshape (Xn, N, 1, nNF), 3) + c.Ia * colScore.' + c.Ib * rowScore.';
    top = max (L, [], 2);
    W = exp (L - top);
    Z = sum (W, 2);
    loss += sum (log (Z) + top - L(q.obs));
    G = W ./ Z;
    G(q.obs) -= 1;
    nodeVals = G .* reshape (Xn, N, 1, nNF);
    edgeVals = [reshape(G(c.a, :).' .* XeT, [], 1); reshape(G(c.b, :).' .* XeT, [], 1)];
    grad += __accumarray_sum__ (q.params, [nodeVals(c.nodeOn); edgeVals(q.on)], numel (params));
  end
end
