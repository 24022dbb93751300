function result = orvel_demo_train (outDir)
  % ORVEL_DEMO_TRAIN  Train a CRF four ways and decode held-out images with each.
  %   ORVEL_DEMO_TRAIN (OUTDIR) generates 20 noisy 32 x 32 two-level images
  %   (orvel_crf_data) and trains the four parameters of a grid CRF on 14 of
  %   them four ways:
  %     pseudo-likelihood      L-BFGS on Orvel_Cond_PseudoObjective over chunks
  %                            of instances in worker processes
  %                            (orvel_crf_parallel_objective)
  %     Bethe likelihood       L-BFGS on orvel_crf_likelihood_objective (loopy
  %                            sum-product marginals, Bethe log Z)
  %     tree-reweighted        L-BFGS on orvel_crf_bound_objective (the convex
  %                            upper bound of tree-reweighted sum-product)
  %     max-margin             orvel_crf_ssvm (block-coordinate Frank-Wolfe,
  %                            loss-augmented decoding by the expansion loop)
  %   printing the progress of each, then decodes the 6 held-out images with
  %   each model and Orvel_MaxMarg_Loopy and reports the held-out pixel error
  %   of each (and of the noisy input thresholded at 0.5). Writes into OUTDIR
  %   train_loss.png (the three likelihood-type objectives per iteration,
  %   each method's held-out error in its legend) and crf_result.png (rows:
  %   held-out images; columns: truth, noisy, thresholded, and the decoding
  %   of each trained model).
  if (nargin < 1)
    outDir = fullfile (pwd (), 'demo-output');
  end
  if (~exist (outDir, 'dir'))
    mkdir (outDir);
  end
  data = orvel_crf_data (20, 32, 0.7, 7);
  data.train = 1:14;
  test = 15:20;
  data.lambda = 1;
  truth = data.truth(test, :);
  thresholded = 1 + (data.noisy(test, :) > 0.5);
  before = mean (thresholded(:) ~= truth(:));
  fprintf ('CRF training: %d images of %dx%d, %d parameters, four ways; held-out: %d images\n', ...
           numel (data.train), data.side, data.side, data.nParams, numel (test));

  methods = struct ('name', {}, 'params', {}, 'history', {}, 'seconds', {}, 'decoded', {}, ...
                    'error', {});
  fprintf ('pseudo-likelihood (chunks of 4 images in worker processes)\n');
  tic;
  % Chunks of 4 images in up to 4 worker processes; the objective's bits do
  % not depend on the number of workers.
  [params, history] = orvel_train_lbfgs (@(p) orvel_crf_parallel_objective (p, data, 4, 4), ...
                                         zeros (data.nParams, 1), 40);
  methods(end + 1) = finish ('pseudo-likelihood', params, history, toc, data, test);
  % The likelihood objectives warn at each call where an instance's sweeps
  % did not converge; here those calls are counted and reported once.
  quiet = warning ('off', 'Orvel:crf_likelihood_objective:notConverged');
  restore = onCleanup (@() warning (quiet));
  stuck = containers.Map ({'Bethe', 'bound'}, {[0 0], [0 0]});
  fprintf ('Bethe likelihood (loopy sum-product marginals, Bethe log Z; up to 500 sweeps)\n');
  tic;
  [params, history] = orvel_train_lbfgs (@(p) counted (@orvel_crf_likelihood_objective, p, data, ...
                                                       stuck, 'Bethe'), zeros (data.nParams, 1), 40);
  methods(end + 1) = finish ('Bethe likelihood', params, history, toc, data, test);
  report_stuck (stuck('Bethe'), numel (data.train));
  fprintf ('tree-reweighted likelihood (the convex bound; up to 500 sweeps)\n');
  tic;
  [params, history] = orvel_train_lbfgs (@(p) counted (@orvel_crf_bound_objective, p, data, ...
                                                       stuck, 'bound'), zeros (data.nParams, 1), 40);
  methods(end + 1) = finish ('tree-reweighted likelihood', params, history, toc, data, test);
  report_stuck (stuck('bound'), numel (data.train));
  fprintf ('max-margin (block-coordinate Frank-Wolfe, expansion-loop decoding)\n');
  tic;
  [params, progress] = orvel_crf_ssvm (data, struct ('passes', 100, 'gapTolerance', 0.05, ...
                                                    'verbose', false));
  last = progress(end);
  fprintf ('  %d passes: primal %.4f, dual %.4f, gap estimate %.3g\n', last.pass, last.primal, ...
           last.dual, last.gapEstimate);
  methods(end + 1) = finish ('max-margin', params, [progress.primal], toc, data, test);

  fprintf ('  held-out pixel error: noisy input %.2f%%', 100 * before);
  for k = 1:numel (methods)
    fprintf (', %s %.2f%%', methods(k).name, 100 * methods(k).error);
  end
  fprintf ('\n');
  likelihoodType = 1:3;
  orvel_train_plot ({methods(likelihoodType).history}, ...
                    arrayfun (@(m) sprintf ('%s: held-out error %.2f%%', m.name, 100 * m.error), ...
                              methods(likelihoodType), 'UniformOutput', false), ...
                    fullfile (outDir, 'train_loss.png'));
  shown = 1:min (3, numel (test));
  decodings = cellfun (@(d) d(shown, :), {methods.decoded}, 'UniformOutput', false);
  orvel_demo_crf_figure (data.side, truth(shown, :), data.noisy(test(shown), :), ...
                         thresholded(shown, :), decodings, {methods.name}, ...
                         fullfile (outDir, 'crf_result.png'));
  result = struct ('errorBefore', before, 'methods', methods);
end

% The objective at p with up to 500 sweeps, adding to stuck(key)
% one call and how many instances did not converge in it.
function [loss, grad] = counted (objective, p, data, stuck, key)
  [loss, grad, notConverged] = objective (p, data, 500, 0);
  stuck(key) = stuck(key) + [(notConverged > 0), notConverged];
end

function report_stuck (counts, nInstances)
  if (counts(1) > 0)
    fprintf ('  in %d objective calls some of the %d instances did not converge (%d in all); their marginals are the last sweep''s\n', ...
             counts(1), nInstances, counts(2));
  end
end

% One trained model: its decoding of the held-out images and its error.
function m = finish (name, params, history, seconds, data, test)
  decoded = decode_held_out (params, data, test);
  truth = data.truth(test, :);
  m = struct ('name', name, 'params', params, 'history', history, 'seconds', seconds, ...
              'decoded', decoded, 'error', mean (decoded(:) ~= truth(:)));
  fprintf ('  trained in %.2f s: bias %.3f, pixel %.3f, agreement %.3f, contrast %.3f; held-out error %.2f%%\n', ...
           seconds, params, 100 * m.error);
end

% The labellings (one row per image in TEST) that loopy max-product decodes
% from the potentials PARAMS makes.
function decoded = decode_held_out (params, data, test)
  decoded = zeros (numel (test), data.side^2);
  for k = 1:numel (test)
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, ...
                                                 data.nodeMap, data.edgeMap, data.nStates, ...
                                                 data.edgeEnds, int32 (test(k)));
    nodeBel = Orvel_MaxMarg_Loopy (nodePot, edgePot, data.edgeEnds, data.nStates, data.V, ...
                                   data.E, int32 (100));
    [~, decoded(k, :)] = max (nodeBel, [], 2);
  end
end
