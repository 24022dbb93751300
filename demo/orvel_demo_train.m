function result = orvel_demo_train (outDir)
  % ORVEL_DEMO_TRAIN  Train a CRF by pseudo-likelihood and decode held-out images.
  %   ORVEL_DEMO_TRAIN (OUTDIR) generates 20 noisy 32 x 32 two-level images
  %   (orvel_crf_data), trains the four parameters of a grid CRF on 14 of
  %   them by L-BFGS on the negative log pseudo-likelihood (Orvel_Cond_PseudoObjective
  %   over chunks of instances, evaluated in worker processes by
  %   orvel_crf_parallel_objective), printing the loss
  %   as it falls, then decodes the 6 held-out images with the learned
  %   potentials and Orvel_MaxMarg_Loopy, and reports the pixel error of the
  %   noisy input (thresholded at 0.5) and of the decoding. Writes
  %   train_loss.png (the objective per iteration) and crf_result.png (rows:
  %   held-out images; columns: truth, noisy, thresholded, decoded) into OUTDIR.
  %   Then trains the same CRF by approximate likelihood
  %   (orvel_crf_likelihood_objective: loopy sum-product marginals and
  %   Bethe log Z), decodes the held-out images alike, prints both held-out
  %   errors and adds its objective to train_loss.png as a second curve.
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
  fprintf ('CRF training by pseudo-likelihood: %d images of %dx%d, %d parameters, chunks of 4 images in worker processes\n', ...
          numel (data.train), data.side, data.side, data.nParams);
  tic;
  % Chunks of 4 images in up to 4 worker processes; the objective's bits do
  % not depend on the number of workers.
  [params, history] = orvel_train_lbfgs (@(p) orvel_crf_parallel_objective (p, data, 4, 4), ...
                                         zeros (data.nParams, 1), 40);
  fprintf ('  trained in %.2f s: bias %.3f, pixel %.3f, agreement %.3f, contrast %.3f\n', ...
          toc, params);

  thresholded = 1 + (data.noisy(test, :) > 0.5);
  decoded = decode_held_out (params, data, test);
  truth = data.truth(test, :);
  before = mean (thresholded(:) ~= truth(:));
  after = mean (decoded(:) ~= truth(:));
  fprintf ('  held-out pixel error: noisy input %.2f%%, CRF decoding %.2f%%\n', ...
          100 * before, 100 * after);

  shown = 1:min (3, numel (test));
  orvel_demo_crf_figure (data.side, truth(shown, :), data.noisy(test(shown), :), ...
                         thresholded(shown, :), decoded(shown, :), fullfile (outDir, 'crf_result.png'));
  result = struct ('params', params, 'history', history, 'errorBefore', before, ...
                   'errorAfter', after);

  % The same CRF trained by approximate likelihood: log Z and the marginals
  % from loopy sum-product (orvel_crf_likelihood_objective), decoded alike.
  fprintf ('CRF training by approximate likelihood (loopy sum-product marginals, Bethe log Z)\n');
  tic;
  [likParams, likHistory] = orvel_train_lbfgs (@(p) orvel_crf_likelihood_objective (p, data), ...
                                               zeros (data.nParams, 1), 40);
  fprintf ('  trained in %.2f s: bias %.3f, pixel %.3f, agreement %.3f, contrast %.3f\n', ...
          toc, likParams);
  likDecoded = decode_held_out (likParams, data, test);
  likAfter = mean (likDecoded(:) ~= truth(:));
  fprintf ('  held-out pixel error: pseudo-likelihood %.2f%%, approximate likelihood %.2f%%\n', ...
          100 * after, 100 * likAfter);
  orvel_train_plot ({history, likHistory}, ...
                    {sprintf('pseudo-likelihood, %d images', numel (data.train)), ...
                     sprintf('approximate likelihood (Bethe), %d images', numel (data.train))}, ...
                    fullfile (outDir, 'train_loss.png'));
  result.likelihoodParams = likParams;
  result.likelihoodHistory = likHistory;
  result.likelihoodErrorAfter = likAfter;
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
