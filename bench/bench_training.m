function T = bench_training (repeats, multiRepeats)
  % BENCH_TRAINING  Four CRF trainers side by side in one Octave process:
  % held-out pixel error and training time of pseudo-likelihood (L-BFGS on
  % orvel_crf_objective), Bethe likelihood (L-BFGS on
  % orvel_crf_likelihood_objective, undamped and with damping 0.5 and four
  % times the sweeps), the tree-reweighted bound (L-BFGS on
  % orvel_crf_bound_objective) and max-margin (orvel_crf_ssvm), on
  %   demo        the demo's set: orvel_crf_data (20, 32, 0.7, 7), 14 images
  %               to train on, 6 held out, 4 parameters
  %   multiclass  crf_multiclass_data (25, 64, 5, 1.0, 1): 64x64 images of 5
  %               labels, 20 to train on, 5 held out, 32 parameters
  % Every trainer starts from zero parameters with lambda 1. On the demo's
  % set L-BFGS runs at most 40 iterations (the likelihoods with up to 500
  % sweeps per instance, as the demo) and max-margin at most 100 passes
  % (stopping once its gap estimate is below 0.05); on the multi-class set,
  % to keep the run to a few minutes, L-BFGS at most 15 iterations with up
  % to 50 sweeps and max-margin 30 passes. Held-out images are decoded by
  % loopy max-product (100 sweeps). The demo's set is trained REPEATS times
  % (default 3), the multi-class set MULTIREPEATS times (default 1), the
  % trainers interleaved; times are the median with the range over the
  % repeats, and the ratio to pseudo-likelihood's time. Threads: as
  % ORVEL_NUM_THREADS says.
  %   octave-cli --eval "addpath('build/toolbox'); addpath('bench'); bench_training (3, 1);"
  if (nargin < 1)
    repeats = 3;
  end
  if (nargin < 2)
    multiRepeats = 1;
  end
  if (exist ('orvel_train_lbfgs') == 0)   % its home before the toolbox had it
    addpath (fullfile (fileparts (mfilename ('fullpath')), '..', 'demo'));
  end
  fprintf ('ORVEL_NUM_THREADS=%s, %d repeats\n', getenv ('ORVEL_NUM_THREADS'), repeats);
  quiet = warning ('off', 'Orvel:crf_likelihood_objective:notConverged');
  restore = onCleanup (@() warning (quiet));
  demo = orvel_crf_data (20, 32, 0.7, 7);
  demo.train = 1:14;
  demoTest = 15:20;
  multi = crf_multiclass_data (25, 64, 5, 1.0, 1);
  multi.train = 1:20;
  multiTest = 21:25;
  % {label, data, held-out, repeats, L-BFGS iterations, sweeps, passes}
  sets = {'demo 32x32, 2 labels', demo, demoTest, repeats, 40, 500, 100
          'multiclass 64x64, 5 labels', multi, multiTest, multiRepeats, 15, 50, 30};
  names = {'pseudo-likelihood', 'Bethe likelihood', 'Bethe, damped 0.5', 'tree-reweighted bound', ...
           'max-margin'};
  T = struct ('set', {}, 'method', {}, 'error', {}, 'seconds', {}, 'low', {}, 'high', {}, ...
              'ratio', {}, 'ratioLow', {}, 'ratioHigh', {});
  for k = 1:size (sets, 1)
    [label, data, test, nRepeats, iterations, sweeps, passes] = sets{k, :};
    data.lambda = 1;
    seconds = zeros (nRepeats, numel (names));
    errors = zeros (1, numel (names));
    for r = 1:nRepeats
      for m = 1:numel (names)
        tic;
        params = train (names{m}, data, iterations, sweeps, passes);
        seconds(r, m) = toc;
        errors(m) = held_out_error (params, data, test);
      end
    end
    ratios = bsxfun (@rdivide, seconds, seconds(:, 1));
    fprintf ('\n%s: %d training images, %d held out; L-BFGS %d iterations, %d sweeps; %d passes; %d repeats\n', ...
             label, numel (data.train), numel (test), iterations, sweeps, passes, nRepeats);
    fprintf ('  %-22s %14s %24s %22s\n', 'method', 'held-out error', 'training time, s', 'time / pseudo-lik.');
    for m = 1:numel (names)
      row = struct ('set', label, 'method', names{m}, 'error', errors(m), ...
                    'seconds', median (seconds(:, m)), 'low', min (seconds(:, m)), ...
                    'high', max (seconds(:, m)), 'ratio', median (ratios(:, m)), ...
                    'ratioLow', min (ratios(:, m)), 'ratioHigh', max (ratios(:, m)));
      T(end + 1) = row;
      fprintf ('  %-22s %13.2f%% %9.2f [%6.2f %6.2f] %8.1f [%5.1f %5.1f]\n', names{m}, ...
               100 * row.error, row.seconds, row.low, row.high, row.ratio, row.ratioLow, row.ratioHigh);
    end
  end
end

function params = train (method, data, iterations, sweeps, passes)
  start = zeros (data.nParams, 1);
  switch (method)
    case 'pseudo-likelihood'
      params = quietly (@() orvel_train_lbfgs (@(p) orvel_crf_objective (p, data), start, iterations));
    case 'Bethe likelihood'
      params = quietly (@() orvel_train_lbfgs (@(p) orvel_crf_likelihood_objective (p, data, sweeps), ...
                                               start, iterations));
    case 'Bethe, damped 0.5'
      % Damping slows the sweeps that settle anyway: 4 times the sweeps.
      params = quietly (@() orvel_train_lbfgs (@(p) orvel_crf_likelihood_objective (p, data, ...
                                                                                    4 * sweeps, 0.5), ...
                                               start, iterations));
    case 'tree-reweighted bound'
      params = quietly (@() orvel_train_lbfgs (@(p) orvel_crf_bound_objective (p, data, sweeps), ...
                                               start, iterations));
    otherwise
      params = orvel_crf_ssvm (data, struct ('passes', passes, 'gapTolerance', 0.05, 'verbose', false));
  end
end

% f's result with its printed lines dropped.
function x = quietly (f)
  x = [];
  evalc ('x = f ();');
end

% Pixel error of loopy max-product decoding with PARAMS on the images TEST.
function err = held_out_error (params, data, test)
  wrong = 0;
  for i = test
    [np, ep] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, data.nodeMap, ...
                                       data.edgeMap, data.nStates, data.edgeEnds, int32 (i));
    bel = Orvel_MaxMarg_Loopy (np, ep, data.edgeEnds, data.nStates, data.V, data.E, int32 (100));
    [~, y] = max (bel, [], 2);
    wrong = wrong + sum (y' ~= data.Y(i, :));
  end
  err = wrong / (numel (test) * numel (data.nStates));
end
