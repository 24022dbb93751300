function bench_decoder_threads (base, runs, only)
  % BENCH_DECODER_THREADS  Whole Octave calls of the message-passing decoders
  % on 1, 4 and 8 threads, this build against an older one, side by side.
  %   BENCH_DECODER_THREADS (BASE, RUNS, ONLY): BASE is the toolbox folder of the
  %   older build (its decoder plug-ins are copied under the names Base_*,
  %   so both load in this process); RUNS repeated passes (default 5), every
  %   pass timing each (build, thread count) once, interleaved. Prints, per
  %   model: seconds of a call with 10 sweeps on 1 thread, the speed-ups of
  %   4 and 8 threads over 1 (median of the passes' ratios, lowest..highest), the
  %   same for maxIter 0 (what a call costs besides its sweeps), and the
  %   1-thread and 8-thread calls of this build against the older one, and the
  %   seconds of a call without sweeps on 8 threads in both builds. ONLY
  %   (optional) lists the rows of the model table to run.
  %   Every result is checked to be the same bits on every thread count and in
  %   both builds. Run from the repository root:
  %     octave-cli --eval "addpath('build/toolbox','bench'); bench_decoder_threads('build-base/toolbox')"
  if (nargin < 2), runs = 5; end
  if (nargin < 3), only = []; end
  dir = tempname ();
  mkdir (dir);
  cleanup = onCleanup (@() remove_folder (dir));
  for name = {'MaxMarg_Loopy', 'MaxMarg_TreeWeighted', 'Marg_Loopy'}
    copyfile (fullfile (base, ['Orvel_' name{1} '.mex']), fullfile (dir, ['Base_' name{1} '.mex']));
  end
  addpath (dir);
  models = {
    '1000x1000 grid, S=5', 'loopy', @() grid_model (1000, 5)
    '1000x1000 grid, S=5', 'tree-reweighted', @() grid_model (1000, 5)
    '300x300 grid, S=5', 'loopy', @() grid_model (300, 5)
    '300x300 grid, S=16', 'loopy', @() grid_model (300, 16)
    'random graph, 100k nodes, degree 6, S=5', 'loopy', @() random_model (100000, 6, 5)
    '300x300 grid, S=5', 'sum-product', @() grid_model (300, 5)
  };
  fprintf ('%d passes; 10 sweeps a call; speed-up: median (lowest..highest) of the passes\n', runs);
  counts = [1 4 8];
  fprintf ('%-40s %-16s %9s %22s %22s %22s %22s %22s %20s\n', 'model', 'decoder', '1 thread', ...
           '4 threads / 1', '8 threads / 1', 'maxIter 0: 8 / 1', 'new / old, 1 thread', 'new / old, 8 threads', ...
           'maxIter 0, 8: new old');
  last = '';
  for k = 1:rows (models)
    if (! isempty (only) && ! any (only == k)), continue; end
    if (! strcmp (models{k, 1}, last))
      m = models{k, 3} ();
      last = models{k, 1};
    end
    [mine, old] = decoders (models{k, 2}, m);
    % t(pass, build, threads, sweeps): build 1 this one, 2 the older;
    % threads counts(c); sweeps 10 or 0.
    t = zeros (runs, 2, numel (counts), 2);
    for r = 1:runs
      for b = 1:2
        for c = 1:numel (counts)
          for s = 1:2
            setenv ('ORVEL_NUM_THREADS', num2str (counts(c)));
            f = {mine, old}{b};
            tic;
            out = f (int32 (10 * (s == 1)));
            t(r, b, c, s) = toc;
            if (r == 1 && s == 1)
              if (b == 1 && c == 1), want = out; end
              if (! isequal (typecast (out(:), 'uint64'), typecast (want(:), 'uint64')))
                error ('bench_decoder_threads: %s %s differs (build %d, %d threads)', ...
                       models{k, 1}, models{k, 2}, b, counts(c));
              end
            end
          end
        end
      end
    end
    fprintf ('%-40s %-16s %8.3fs %22s %22s %22s %22s %22s %9.3fs %8.3fs\n', models{k, 1}, ...
             models{k, 2}, median (t(:, 1, 1, 1)), ratio (t(:, 1, 1, 1), t(:, 1, 2, 1)), ...
             ratio (t(:, 1, 1, 1), t(:, 1, 3, 1)), ratio (t(:, 1, 1, 2), t(:, 1, 3, 2)), ...
             ratio (t(:, 2, 1, 1), t(:, 1, 1, 1)), ratio (t(:, 2, 3, 1), t(:, 1, 3, 1)), ...
             median (t(:, 1, 3, 2)), median (t(:, 2, 3, 2)));
    fflush (stdout);
  end
  unsetenv ('ORVEL_NUM_THREADS');
  rmpath (dir);
end

function remove_folder (dir)
  delete (fullfile (dir, '*.mex'));
  rmdir (dir);
end

function s = ratio (slow, fast)
  r = slow ./ fast;
  s = sprintf ('%5.2fx (%4.2f..%4.2f)', median (r), min (r), max (r));
end

% The decoder as a function of maxIter, in this build and the older one;
% each returns its node beliefs (and for sum-product the edge beliefs and
% log Z after them).
function [mine, old] = decoders (name, m)
  switch (name)
    case 'loopy'
      mine = @(it) Orvel_MaxMarg_Loopy (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, m.V, m.E, it);
      old = @(it) Base_MaxMarg_Loopy (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, m.V, m.E, it);
    case 'tree-reweighted'
      w = ((m.nNodes - 1) / rows (m.edgeEnds)) * ones (rows (m.edgeEnds), 1);
      mine = @(it) Orvel_MaxMarg_TreeWeighted (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, ...
                                               m.V, m.E, it, w);
      old = @(it) Base_MaxMarg_TreeWeighted (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, ...
                                             m.V, m.E, it, w);
    case 'sum-product'
      mine = @(it) marginals (@Orvel_Marg_Loopy, m, it);
      old = @(it) marginals (@Base_Marg_Loopy, m, it);
  end
end

function out = marginals (f, m, it)
  [nodeBel, edgeBel, logZ] = f (m.nodePot, m.edgePot, m.edgeEnds, m.nStates, m.V, m.E, it);
  out = [nodeBel(:); edgeBel(:); logZ];
end

% A 4-connected side x side grid with potentials uniform in [0.01, 1).
function m = grid_model (side, S)
  m = finish (orvel_grid_edges (side, side), side * side, S);
end

% nNodes nodes, nNodes * degree / 2 edges between random distinct ends.
function m = random_model (nNodes, degree, S)
  rand ('seed', 7);
  nE = nNodes * degree / 2;
  a = randi (nNodes, nE, 1);
  b = mod (a + randi (nNodes - 1, nE, 1) - 1, nNodes) + 1;
  m = finish ([a b], nNodes, S);
end

function m = finish (edgeEnds, nNodes, S)
  rand ('seed', 1000 + S);
  m.nNodes = nNodes;
  m.edgeEnds = int32 (edgeEnds);
  [m.V, m.E] = Orvel_buildIncidence (m.edgeEnds, int32 (nNodes));
  m.nStates = int32 (S * ones (nNodes, 1));
  m.nodePot = 0.01 + 0.99 * rand (nNodes, S);
  m.edgePot = 0.01 + 0.99 * rand (S, S, rows (edgeEnds));
end
