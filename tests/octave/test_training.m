% Training beyond pseudo-likelihood in the real host: the feature counts of a
% labelling against the likelihood gradient's route, the likelihood
% objectives (non-convergence reported, damping, the tree-reweighted bound
% above the exact negative log-likelihood), loss-augmented decoding against
% exhaustive search on chains, and max-margin training.
function test_training ()
  %% Feature counts: exactly -LossGrad from zero beliefs, the labelling's
  %% log-potential with the parameters, and the one-hot route.
  data = orvel_crf_data (3, 5, 0.7, 2);
  multi = chain_data (7, 3, 4, 3, false);
  for d = {data, multi}
    m = d{1};
    maxState = max (double (m.nStates));
    nNodes = numel (m.nStates);
    nEdges = size (m.edgeEnds, 1);
    params = randn_local (m.nParams, 11);
    for i = 1:size (m.Y, 1)
      y = m.Y(i, :);
      counts = Orvel_Cond_FeatureCounts (zeros (m.nParams, 1), int32 (i), y, m.edgeEnds, m.nStates, ...
                                         m.nodeMap, m.edgeMap, m.nodeFeatures, m.edgeFeatures);
      viaGrad = Orvel_Cond_LossGrad (zeros (m.nParams, 1), int32 (i), zeros (nNodes, maxState), ...
                                     zeros (maxState, maxState, nEdges), m.edgeEnds, m.nStates, m.nodeMap, ...
                                     m.edgeMap, m.nodeFeatures, m.edgeFeatures, m.Y);
      assert (isequal (counts, -viaGrad));
      [np, ep] = Orvel_Cond_featurePots (params, m.nodeFeatures, m.edgeFeatures, m.nodeMap, ...
                                         m.edgeMap, m.nStates, m.edgeEnds, int32 (i));
      logPot = Orvel_scoreLabeling (y, np, ep, m.edgeEnds);
      assert (params' * counts, logPot, 1e-10 * max (1, abs (logPot)));
      % One-hot beliefs of another labelling z: LossGrad gives phi(z) - phi(y).
      z = int32 (1 + mod (double (y) + (1:nNodes), double (m.nStates(:)')));
      nodeBel = zeros (nNodes, maxState);
      nodeBel(sub2ind ([nNodes maxState], 1:nNodes, double (z))) = 1;
      edgeBel = zeros (maxState, maxState, nEdges);
      for e = 1:nEdges
        edgeBel(z(m.edgeEnds(e, 1)), z(m.edgeEnds(e, 2)), e) = 1;
      end
      oneHot = Orvel_Cond_LossGrad (zeros (m.nParams, 1), int32 (i), nodeBel, edgeBel, m.edgeEnds, ...
                                    m.nStates, m.nodeMap, m.edgeMap, m.nodeFeatures, ...
                                    m.edgeFeatures, m.Y);
      countsZ = Orvel_Cond_FeatureCounts (zeros (m.nParams, 1), int32 (i), z, m.edgeEnds, m.nStates, ...
                                          m.nodeMap, m.edgeMap, m.nodeFeatures, m.edgeFeatures);
      assert (oneHot, countsZ - counts, 1e-12 * max (1, max (abs (counts))));
    end
    % In place: adds into the caller's array.
    acc = ones (m.nParams, 1);
    Orvel_Cond_FeatureCounts (acc, int32 (1), m.Y(1, :)', m.edgeEnds, m.nStates, m.nodeMap, ...
                              m.edgeMap, m.nodeFeatures, m.edgeFeatures);
    assert (acc, 1 + Orvel_Cond_FeatureCounts (zeros (m.nParams, 1), int32 (1), m.Y(1, :), ...
                m.edgeEnds, m.nStates, m.nodeMap, m.edgeMap, m.nodeFeatures, m.edgeFeatures), 1e-12);
  end
  expect_error (@() Orvel_Cond_FeatureCounts (zeros (4, 1), int32 (1), data.Y(1:2, :), ...
                      data.edgeEnds, data.nStates, data.nodeMap, data.edgeMap, data.nodeFeatures, ...
                      data.edgeFeatures), "Orvel:Cond_FeatureCounts:notVector");

  %% The likelihood objective reports instances that did not converge: a
  %% count and one warning per call; enough sweeps converge them. Damping
  %% keeps the converged objective.
  data = orvel_crf_data (4, 10, 0.7, 1);
  data.train = 1:3;
  data.lambda = 1;
  params = [-1.2; 2.4; 2.1; -0.2];
  lastwarn ("");
  [loss1, grad1, stuck] = orvel_crf_likelihood_objective (params, data, 1);
  [~, id] = lastwarn ();
  assert ({stuck, id}, {3, "Orvel:crf_likelihood_objective:notConverged"});
  lastwarn ("");
  [loss, grad, stuck] = orvel_crf_likelihood_objective (params, data, 500);
  [~, id] = lastwarn ();
  assert ({stuck, id}, {0, ""});
  [lossD, gradD, stuckD] = orvel_crf_likelihood_objective (params, data, 2000, 0.5);
  assert (stuckD, 0);
  assert (lossD, loss, 1e-5 * abs (loss));
  assert (gradD, grad, 1e-4 * max (abs (grad)));
  assert (abs (loss1 - loss) > 1e-6);
  expect_error (@() orvel_crf_likelihood_objective (params, data, 50, 1), "Orvel:crf_likelihood_objective:badDamping");
  expect_error (@() orvel_crf_likelihood_objective (params(1:3), data), "Orvel:crf_likelihood_objective:badParams");
  expect_error (@() orvel_crf_likelihood_objective (params, rmfield (data, "lambda")), ...
                "Orvel:crf_likelihood_objective:missingField", "lambda");
  expect_error (@() orvel_crf_bound_objective (params, data, 50, int32 (0)), ...
                "Orvel:crf_bound_objective:notRealDouble", "damping");

  %% On a 3x3 grid (enumerable) the tree-reweighted objective lies above the
  %% exact negative log-likelihood, and its gradient is that of its loss.
  small = small_grid ();
  small.train = 1:2;
  small.lambda = 0.5;
  for p = {zeros(4, 1), params, [0.5; -1; 1.5; 1]}
    [bound, g] = orvel_crf_bound_objective (p{1}, small, 500);
    exact = exact_objective (p{1}, small);
    assert (bound >= exact - 1e-10, sprintf ("bound %g below the exact %g", bound, exact));
    fd = zeros (4, 1);
    for k = 1:4
      h = 1e-5;
      up = p{1}; up(k) = up(k) + h;
      down = p{1}; down(k) = down(k) - h;
      fd(k) = (orvel_crf_bound_objective (up, small, 500) - orvel_crf_bound_objective (down, small, 500)) / (2 * h);
    end
    assert (g, fd, 1e-5 * max (1, max (abs (fd))));
  end

  %% Loss-augmented decoding on chains against exhaustive search: the
  %% expansion loop on two-state Potts edges, the tree-reweighted decoder on
  %% three states with edges that are not Potts-like.
  cases = {chain_data(6, 2, 3, 2, true), 'expansion'; chain_data(6, 3, 3, 3, false), 'treeweighted'};
  for c = 1:rows (cases)
    [m, decoder] = cases{c, :};
    for seed = 1:3
      params = 2 * randn_local (m.nParams, seed);
      if (strcmp (decoder, 'expansion'))
        params(end-1:end) = abs (params(end-1:end));   % attractive edges: expansion applies
      end
      for i = 1:size (m.Y, 1)
        [y, delta, used] = orvel_crf_loss_augmented (params, m, i, decoder);
        assert (used, decoder);
        [best, bestValue] = exhaustive (params, m, i);
        value = augmented_value (params, m, i, y);
        assert (value, bestValue, 1e-9 * max (1, abs (bestValue)));
        assert (delta, sum (y' ~= m.Y(i, :)));
      end
    end
  end
  assert (strcmp (nthargout (3, @orvel_crf_loss_augmented, [0; 1; 2; 0.5], orvel_crf_data (1, 6, 0.7, 1), 1), ...
                  "expansion"));
  expect_error (@() orvel_crf_loss_augmented (randn_local (cases{2, 1}.nParams, 1), cases{2, 1}, 1, ...
                                              "expansion"), "Orvel:crf_loss_augmented:notPotts");

  %% Max-margin training: the duality gap shrinks, the dual never falls, and
  %% the learned model decodes held-out images better than the untrained one.
  data = orvel_crf_data (8, 16, 0.7, 5);
  data.train = 1:5;
  data.lambda = 1;
  [learned, progress] = orvel_crf_ssvm (data, struct ("passes", 40, "exactGap", true, "verbose", false));
  gaps = [progress.gap];
  assert (gaps(end) < gaps(1) / 10, sprintf ("gap %g after the first pass, %g after the last", gaps(1), gaps(end)));
  assert (all (diff ([progress.dual]) >= -1e-12));
  assert (all (gaps >= -1e-9));
  heldOut = 6:8;
  assert (held_out_error (learned, data, heldOut) < held_out_error (zeros (4, 1), data, heldOut) / 3);
  [viaTree, treeProgress] = orvel_crf_ssvm (data, struct ("passes", 3, "decoder", "treeweighted", "verbose", false));
  assert (treeProgress(end).decoders.treeweighted, 5);
  assert (numel (viaTree), 4);
  disp ("Octave is still running: training tests passed");
end

% A chain of nNodes nodes with nStates states, nF node features and 2 edge
% features (a bias and a random one), 3 instances. potts: edge parameters
% tied on the diagonal only (Potts-like edges); else a parameter per state
% pair (not Potts-like).
function m = chain_data (nNodes, nStates, nF, seed, potts)
  nI = 3;
  u = rand_local (nI * nF * nNodes + nI * (nNodes - 1) + nI * nNodes, seed);
  m.nodeFeatures = reshape (u(1:nI * nF * nNodes), nI, nF, nNodes);
  u = u(nI * nF * nNodes + 1:end);
  m.edgeFeatures = cat (2, ones (nI, 1, nNodes - 1), reshape (u(1:nI * (nNodes - 1)), nI, 1, nNodes - 1));
  m.Y = int32 (1 + floor (nStates * reshape (u(nI * (nNodes - 1) + 1:end), nI, nNodes)));
  m.nodeMap = zeros (nNodes, nStates, nF, "int32");
  for s = 1:nStates
    for f = 1:nF
      m.nodeMap(:, s, f) = (s - 1) * nF + f;
    end
  end
  next = nStates * nF;
  m.edgeMap = zeros (nStates, nStates, nNodes - 1, 2, "int32");
  for f = 1:2
    for s1 = 1:nStates
      for s2 = 1:nStates
        if (potts && s1 == s2)
          m.edgeMap(s1, s2, :, f) = next + f;
        elseif (~potts)
          m.edgeMap(s1, s2, :, f) = next + (f - 1) * nStates^2 + (s2 - 1) * nStates + s1;
        end
      end
    end
  end
  if (potts)
    m.nParams = next + 2;
  else
    m.nParams = next + 2 * nStates^2;
  end
  m.nStates = repmat (int32 (nStates), nNodes, 1);
  m.edgeEnds = int32 ([1:nNodes - 1; 2:nNodes]');
  [m.V, m.E] = Orvel_buildIncidence (m.edgeEnds, int32 (nNodes));
end

% Hamming loss plus log-potential of y for instance i.
function v = augmented_value (params, m, i, y)
  [np, ep] = Orvel_Cond_featurePots (params, m.nodeFeatures, m.edgeFeatures, m.nodeMap, ...
                                     m.edgeMap, m.nStates, m.edgeEnds, int32 (i));
  v = sum (double (y(:))' ~= double (m.Y(i, :))) + Orvel_scoreLabeling (int32 (y(:)'), np, ep, m.edgeEnds);
end

% The best augmented value over every labelling.
function [best, bestValue] = exhaustive (params, m, i)
  nNodes = numel (m.nStates);
  maxState = double (m.nStates(1));
  bestValue = -Inf;
  for code = 0:maxState^nNodes - 1
    y = 1 + mod (floor (code ./ maxState .^ (0:nNodes - 1)), maxState);
    v = augmented_value (params, m, i, y);
    if (v > bestValue)
      bestValue = v;
      best = y;
    end
  end
end

% Two noisy 3x3 images in the layout of orvel_crf_data (bias and pixel node
% features, agreement and contrast edge features, 4 parameters).
function m = small_grid ()
  nNodes = 9;
  truth = [1 1 2 1 2 2 1 2 2; 2 2 1 2 2 1 1 1 1];
  noisy = (truth - 1) + 0.7 * (2 * reshape (rand_local (18, 5), 2, nNodes) - 1);
  m.edgeEnds = orvel_grid_edges (3, 3);
  nEdges = size (m.edgeEnds, 1);
  a = double (m.edgeEnds(:, 1));  b = double (m.edgeEnds(:, 2));
  m.nodeFeatures = cat (2, ones (2, 1, nNodes), reshape (noisy, 2, 1, nNodes));
  m.edgeFeatures = cat (2, ones (2, 1, nEdges), reshape (exp (-abs (noisy(:, a) - noisy(:, b))), 2, 1, nEdges));
  m.nodeMap = zeros (nNodes, 2, 2, "int32");
  m.nodeMap(:, 2, 1) = 1;
  m.nodeMap(:, 2, 2) = 2;
  m.edgeMap = zeros (2, 2, nEdges, 2, "int32");
  m.edgeMap(1, 1, :, 1) = 3;  m.edgeMap(2, 2, :, 1) = 3;
  m.edgeMap(1, 1, :, 2) = 4;  m.edgeMap(2, 2, :, 2) = 4;
  m.nParams = 4;
  m.nStates = repmat (int32 (2), nNodes, 1);
  [m.V, m.E] = Orvel_buildIncidence (m.edgeEnds, int32 (nNodes));
  m.Y = int32 (truth);
end

% The exact regularised negative log-likelihood, by enumeration.
function v = exact_objective (params, data)
  nNodes = numel (data.nStates);
  v = data.lambda / 2 * sum (params .^ 2);
  for i = data.train
    [np, ep] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, data.nodeMap, ...
                                       data.edgeMap, data.nStates, data.edgeEnds, int32 (i));
    scores = zeros (2^nNodes, 1);
    for code = 0:2^nNodes - 1
      scores(code + 1) = Orvel_scoreLabeling (int32 (1 + bitget (code, 1:nNodes)), np, ep, data.edgeEnds);
    end
    top = max (scores);
    v = v + top + log (sum (exp (scores - top))) - Orvel_scoreLabeling (data.Y(i, :), np, ep, data.edgeEnds);
  end
end

% Pixel error of loopy max-product decoding with PARAMS on the instances TEST.
function err = held_out_error (params, data, test)
  wrong = 0;
  for i = test
    [np, ep] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, data.nodeMap, ...
                                       data.edgeMap, data.nStates, data.edgeEnds, int32 (i));
    y = orvel_labels (Orvel_MaxMarg_Loopy (np, ep, data.edgeEnds, data.nStates, data.V, data.E, int32 (100)));
    wrong = wrong + sum (y(:)' ~= data.Y(i, :));
  end
  err = wrong / (numel (test) * numel (data.nStates));
end

% Draws of a generator of the test's own (the session's stay untouched).
function u = rand_local (n, seed)
  u = mod ((1:n)' * 0.6180339887498949 + seed * 0.4142135623730951, 1);
  u = mod (u * 7919 + 0.5 * sin ((1:n)' * seed), 1);
end
function x = randn_local (n, seed)
  x = sqrt (-2 * log (1 - 0.999 * rand_local (n, seed))) .* cos (2 * pi * rand_local (n, seed + 17));
end
