function [params, progress] = orvel_crf_ssvm (data, opts)
  % ORVEL_CRF_SSVM  Train a CRF by max-margin learning (block-coordinate Frank-Wolfe).
  %   [PARAMS, PROGRESS] = ORVEL_CRF_SSVM (DATA, OPTS) minimises over the
  %   parameters w
  %       lambda / 2 * |w|^2 + 1/n * sum over the training instances i of
  %       max over labellings y of (Hamming (Y_i, y) + w' * (phi_i (y) - phi_i (Y_i)))
  %   the structured hinge loss with the Hamming loss, by block-coordinate
  %   Frank-Wolfe on its dual: one instance at a time, in a shuffled order
  %   each pass, the most violating labelling is found by loss-augmented
  %   decoding (orvel_crf_loss_augmented, a compiled decoder), its joint
  %   feature map phi_i by Orvel_Cond_FeatureCounts, and the instance's dual
  %   block moves towards it by the exact line search. Every step raises the
  %   dual; the sum of the blocks' gaps over a pass estimates the duality
  %   gap, which bounds how far the primal is from its minimum.
  %
  %   DATA      as for orvel_crf_likelihood_objective (orvel_crf_data, with
  %             DATA.train the training instances); DATA.lambda, when
  %             present, gives the default of OPTS.lambda.
  %   OPTS      struct, every field optional:
  %     passes     passes over the instances (default 50)
  %     lambda     the regularisation (default DATA.lambda, else 1)
  %     decoder    'auto' (default), 'expansion' or 'treeweighted', as for
  %                orvel_crf_loss_augmented
  %     maxIter    iterations of the tree-reweighted decoder (default 50)
  %     gapTolerance  stop after a pass whose gap estimate is below this
  %                (default 0: run every pass)
  %     exactGap   also compute the primal, and so the gap, exactly after
  %                each pass: one more decoding per instance (default false)
  %     verbose    print a line per pass (default true)
  %     seed       of the shuffles (default 1; the session's random
  %                generators are not touched)
  %
  %   PARAMS    the learned parameters (DATA.nParams x 1).
  %   PROGRESS  struct array, one element per pass: pass, primal (exact
  %             with exactGap, else dual + gap estimate), dual, gap
  %             (primal - dual), gapEstimate, time (seconds since the start),
  %             and decoders (how many instances each decoder took this
  %             pass: expansion, treeweighted).
  %
  %   With the expansion decoder on more than two states the most violating
  %   labelling is approximate, and so are the gap estimate and the primal.
  %
  %   Example:
  %     data = orvel_crf_data (6, 10, 0.7, 1);  data.train = 1:4;  data.lambda = 1;
  %     [params, progress] = orvel_crf_ssvm (data, struct ('passes', 5));
  %
  %   See also orvel_crf_loss_augmented, Orvel_Cond_FeatureCounts,
  %   orvel_crf_likelihood_objective.
  if (nargin < 1)
    error ('Orvel:crf_ssvm:tooFewArguments', 'orvel_crf_ssvm: needs DATA (see help orvel_crf_ssvm)');
  end
  if (nargin < 2)
    opts = struct ();
  end
  orvel_check_classes ('orvel_crf_ssvm', ...
                       'data', data, 'struct:nodeFeatures,edgeFeatures,nodeMap,edgeMap,nStates,edgeEnds,V,E,Y,train,nParams', ...
                       'opts', opts, 'struct');
  train = data.train(:)';
  n = numel (train);
  P = data.nParams;
  defaults = struct ('passes', 50, 'lambda', [], 'decoder', 'auto', 'maxIter', 50, ...
                     'gapTolerance', 0, 'exactGap', false, 'verbose', true, 'seed', 1);
  names = fieldnames (defaults);
  for k = 1:numel (names)
    if (~isfield (opts, names{k}))
      opts.(names{k}) = defaults.(names{k});
    end
  end
  if (isempty (opts.lambda))
    opts.lambda = 1;
    if (isfield (data, 'lambda'))
      opts.lambda = data.lambda;
    end
  end
  lambda = opts.lambda;
  if (~(isscalar (lambda) && lambda > 0))
    error ('Orvel:crf_ssvm:badLambda', 'orvel_crf_ssvm: lambda must be a scalar > 0');
  end

  counts = @(i, y) Orvel_Cond_FeatureCounts (zeros (P, 1), int32 (i), int32 (y), data.edgeEnds, ...
                                             data.nStates, data.nodeMap, data.edgeMap, ...
                                             data.nodeFeatures, data.edgeFeatures);
  phiTrue = zeros (P, n);
  for k = 1:n
    phiTrue(:, k) = counts (train(k), data.Y(train(k), :));
  end
  w = zeros (P, 1);
  wBlocks = zeros (P, n);
  l = 0;
  lBlocks = zeros (1, n);
  state = uint32 (opts.seed);
  start = tic;
  progress = struct ('pass', {}, 'primal', {}, 'dual', {}, 'gap', {}, 'gapEstimate', {}, ...
                     'time', {}, 'decoders', {});
  for pass = 1:opts.passes
    [order, state] = shuffle (n, state);
    gapEstimate = 0;
    used = struct ('expansion', 0, 'treeweighted', 0);
    for k = order
      i = train(k);
      [y, delta, decoder] = orvel_crf_loss_augmented (w, data, i, opts.decoder, opts.maxIter);
      used.(decoder) = used.(decoder) + 1;
      ws = (phiTrue(:, k) - counts (i, y)) / (lambda * n);
      ls = delta / n;
      dw = wBlocks(:, k) - ws;
      blockGap = lambda * (dw' * w) - lBlocks(k) + ls;
      gapEstimate = gapEstimate + blockGap;
      curvature = lambda * (dw' * dw);
      if (curvature > 0)
        gamma = min (max (blockGap / curvature, 0), 1);
      else
        gamma = double (blockGap > 0);
      end
      wNew = (1 - gamma) * wBlocks(:, k) + gamma * ws;
      lNew = (1 - gamma) * lBlocks(k) + gamma * ls;
      w = w + (wNew - wBlocks(:, k));
      l = l + (lNew - lBlocks(k));
      wBlocks(:, k) = wNew;
      lBlocks(k) = lNew;
    end
    dual = l - lambda / 2 * (w' * w);
    primal = dual + gapEstimate;
    if (opts.exactGap)
      primal = primal_value (w, data, train, phiTrue, counts, lambda, opts);
    end
    progress(end + 1) = struct ('pass', pass, 'primal', primal, 'dual', dual, ...
                                'gap', primal - dual, 'gapEstimate', gapEstimate, ...
                                'time', toc (start), 'decoders', used);
    if (opts.verbose)
      fprintf ('  pass %3d  primal %.6g  dual %.6g  gap %.3g  (%.2f s)\n', pass, primal, dual, ...
               primal - dual, toc (start));
    end
    if (gapEstimate < opts.gapTolerance)
      break;
    end
  end
  params = w;
end

% lambda / 2 |w|^2 + 1/n sum of the hinge losses at w, each by one decoding.
function value = primal_value (w, data, train, phiTrue, counts, lambda, opts)
  n = numel (train);
  hinge = 0;
  for k = 1:n
    [y, delta] = orvel_crf_loss_augmented (w, data, train(k), opts.decoder, opts.maxIter);
    hinge = hinge + delta - w' * (phiTrue(:, k) - counts (train(k), y));
  end
  value = lambda / 2 * (w' * w) + hinge / n;
end

% A shuffle of 1..n by a generator of its own (32-bit xorshift), so that the
% session's random streams stay as they were.
function [order, state] = shuffle (n, state)
  order = 1:n;
  for k = n:-1:2
    state = bitxor (state, bitshift (state, 13));
    state = bitxor (state, bitshift (state, -17));
    state = bitxor (state, bitshift (state, 5));
    j = 1 + mod (double (state), k);
    order([k j]) = order([j k]);
  end
end
