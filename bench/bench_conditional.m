function T = bench_conditional (buildDir, repeats)
  % BENCH_CONDITIONAL  Pseudo-likelihood objective per instance, three ways,
  % side by side in one Octave process:
  %   pipeline  Orvel_Cond_featurePots then Orvel_Cond_PseudoLoss (in place)
  %             for each instance, the specified plug-ins;
  %   fused     one Orvel_Cond_PseudoObjective call over all instances, on
  %             one thread (ORVEL_NUM_THREADS=1);
  %   Octave    pseudo_loss_tied.m, the vectorised objective a user who knows
  %             Octave writes for tied parameters (log domain, only the edge
  %             scores each node needs; models from tied_grid_model.m).
  % Then the fused objective's thread scaling on a 64x64 grid, 32 instances.
  %   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('build/toolbox'); addpath('bench'); bench_conditional('build');"
  % Every time is the best of several rounds divided by the instances; the
  % whole table is measured REPEATS times (default 3), interleaved, and each
  % ratio shown as its median and range over the repeats.
  if (nargin < 1)
    buildDir = fullfile (fileparts (mfilename ('fullpath')), '..', 'build');
  end
  if (nargin < 2)
    repeats = 3;
  end
  was = getenv ('ORVEL_NUM_THREADS');
  restore = onCleanup (@() setenv ('ORVEL_NUM_THREADS', was));
  setenv ('ORVEL_NUM_THREADS', '1');

  % {H, W, S, instances}
  shapes = {64, 64, 2, 8; 64, 64, 5, 8; 4, 4, 2, 400; 4, 4, 5, 400};
  nShapes = size (shapes, 1);
  t = zeros (nShapes, 3, repeats);
  models = cell (nShapes, 1);
  for k = 1:nShapes
    [H, W, S, nI] = shapes{k, :};
    models{k} = tied_grid_model (H, W, S, 10, 5, nI, 1001);
    check_agreement (models{k});
  end
  for r = 1:repeats
    for k = 1:nShapes
      m = models{k};
      rounds = max (3, round (4e3 / (m.nNodes * m.nInst)));
      t(k, 1, r) = orvel_best_time (@() pipeline (m), rounds) / m.nInst;
      t(k, 2, r) = orvel_best_time (@() fused (m, 1:m.nInst), rounds) / m.nInst;
      t(k, 3, r) = orvel_best_time (@() vectorised (m), rounds) / m.nInst;
    end
  end
  fprintf ('per instance, microseconds (median of %d repeats); ratios: median [min max]\n', repeats);
  fprintf ('%-16s %10s %10s %10s %22s %22s\n', 'model', 'pipeline', 'fused', 'Octave', ...
           'Octave / pipeline', 'Octave / fused');
  T = zeros (nShapes, 5);
  for k = 1:nShapes
    [H, W, S, nI] = shapes{k, :};
    med = median (t(k, :, :), 3) * 1e6;
    rp = squeeze (t(k, 3, :) ./ t(k, 1, :));
    rf = squeeze (t(k, 3, :) ./ t(k, 2, :));
    T(k, :) = [med, median(rp), median(rf)];
    fprintf ('%2dx%-2d S=%d x%-4d %10.1f %10.1f %10.1f %8.2fx [%5.2f %5.2f] %8.2fx [%5.2f %5.2f]\n', ...
             H, W, S, nI, med, median (rp), min (rp), max (rp), median (rf), min (rf), max (rf));
  end

  % Thread scaling of the fused objective: 64x64 grid, 32 instances.
  fprintf ('\nfused objective, 64x64 grid x 32 instances, one call: speed-up over 1 thread\n');
  fprintf ('%-6s %8s %16s\n', 'S', 'threads', 'median [min max]');
  for S = [2 5]
    m = tied_grid_model (64, 64, S, 10, 5, 32, 1001);
    counts = [1 2 4];
    ts = zeros (numel (counts), repeats);
    for r = 1:repeats
      for c = 1:numel (counts)
        setenv ('ORVEL_NUM_THREADS', sprintf ('%d', counts(c)));
        ts(c, r) = orvel_best_time (@() fused (m, 1:m.nInst), 5);
      end
    end
    for c = 1:numel (counts)
      up = ts(1, :) ./ ts(c, :);
      fprintf ('S=%-4d %8d %7.2fx [%4.2f %4.2f]\n', S, counts(c), median (up), min (up), max (up));
    end
  end
  setenv ('ORVEL_NUM_THREADS', '1');

  program = fullfile (buildDir, 'bench', 'bench_conditional');
  if (exist (program, 'file'))
    fprintf ('\ncompiled kernels against their transcriptions (no host), per instance:\n');
    system ([program ' --benchmark_min_time=0.2 --benchmark_repetitions=5 ' ...
             '--benchmark_report_aggregates_only=true 2>/dev/null | grep -E "^Benchmark|median"']);
  end
end

% The three agree before anything is timed.
function check_agreement (m)
  [l1, g1] = pipeline (m);
  [l2, g2] = fused (m, 1:m.nInst);
  [l3, g3] = vectorised (m);
  scale = max (abs ([l1; g1]));
  if (max (abs ([l1 - l2; g1 - g2])) > 1e-12 * scale || max (abs ([l1 - l3; g1 - g3])) > 1e-10 * scale)
    error ('bench_conditional: the three objectives disagree');
  end
end

function [loss, grad] = pipeline (m)
  params = m.params;  nodeFeatures = m.nodeFeatures;  edgeFeatures = m.edgeFeatures;
  nodeMap = m.nodeMap;  edgeMap = m.edgeMap;  nStates = m.nStates;  edgeEnds = m.edgeEnds;
  V = m.V;  E = m.E;  Y = m.Y;
  loss = zeros (1, 1);
  grad = zeros (numel (params), 1);
  for i = 1:m.nInst
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, ...
                                                 edgeMap, nStates, edgeEnds, int32 (i));
    Orvel_Cond_PseudoLoss (loss, grad, int32 (i), nodePot, edgePot, edgeEnds, V, E, nStates, ...
                           nodeMap, edgeMap, nodeFeatures, edgeFeatures, Y);
  end
end

function [loss, grad] = fused (m, list)
  [loss, grad] = Orvel_Cond_PseudoObjective (m.params, m.nodeFeatures, m.edgeFeatures, ...
                                             m.nodeMap, m.edgeMap, m.nStates, m.edgeEnds, ...
                                             m.V, m.E, m.Y, int32 (list));
end

function [loss, grad] = vectorised (m)
  params = m.params;  v = m.v;
  loss = 0;
  grad = zeros (m.nParams, 1);
  for i = 1:m.nInst
    [loss, grad] = pseudo_loss_tied (params, m.Xn(:, :, i), m.Xe(:, :, i), m.Yd(:, i), v, loss, grad);
  end
end
