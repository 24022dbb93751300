% Orvel_Marg_Loopy in the real host: marginals and log Z against enumeration
% on a tree, the likelihood gradient that Orvel_Cond_LossGrad makes from them
% against finite differences of the exact negative log-likelihood, the call
% forms, and the checks.
function test_marginals ()
  %% A tree with mixed state counts: node 4 has two of three states.
  edgeEnds = int32 ([1 2; 3 2; 2 4; 4 5]);
  nStates = int32 ([3; 3; 2; 2; 3]);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (5));
  rand ("seed", 7);
  nodePot = rand (5, 3) + 0.1;
  edgePot = rand (3, 3, 4) + 0.1;
  [nodeBel, edgeBel, logZ, sweeps, converged] = ...
      Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (100));
  [exactNode, exactEdge, exactLogZ] = enumerate (nodePot, edgePot, edgeEnds, nStates);
  assert (size (edgeBel), [3 3 4]);
  assert (nodeBel, exactNode, 1e-13);
  assert (edgeBel, exactEdge, 1e-13);
  assert (logZ, exactLogZ, 1e-12);
  assert ({class(sweeps), converged}, {"int32", 1});
  assert (nodeBel(3, 3) == 0 && nodeBel(4, 3) == 0 && all (edgeBel(3, :, 2) == 0));
  % Fewer outputs: the same bits.
  assert (isequal (Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (100)), nodeBel));
  [n2, e2] = Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (100));
  assert (isequal ({n2, e2}, {nodeBel, edgeBel}));
  [~, ~, ~, s1, c1] = Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (1));
  assert ({s1, c1}, {int32(1), 0});

  %% A CRF on that tree: the gradient LossGrad makes from the marginals is
  %% the finite-difference gradient of -log p(y) = -logPot(y) + log Z.
  nI = 2; nNF = 2; nEF = 1;
  nodeFeatures = rand (nI, nNF, 5);
  edgeFeatures = rand (nI, nEF, 4);
  nodeMap = int32 (reshape (mod (0:5 * 3 * nNF - 1, 7), 5, 3, nNF));      % tied, some 0
  edgeMap = int32 (reshape (7 + mod (0:3 * 3 * 4 * nEF - 1, 4), 3, 3, 4, nEF));
  nParams = 10;
  Y = int32 ([1 2 2 1 3; 3 1 1 2 2]);
  params = randn (nParams, 1) / 2;
  nll = @(p, i) crf_nll (p, i, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, Y);
  for i = 1:nI
    [np, ep] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, ...
                                       nStates, edgeEnds, int32 (i));
    [nb, eb] = Orvel_Marg_Loopy (np, ep, edgeEnds, nStates, V, E, int32 (100));
    grad = Orvel_Cond_LossGrad (zeros (nParams, 1), int32 (i), nb, eb, edgeEnds, nStates, ...
                                nodeMap, edgeMap, nodeFeatures, edgeFeatures, Y);
    fd = zeros (nParams, 1);
    for p = 1:nParams
      h = 1e-5 * max (1, abs (params(p)));
      up = params; up(p) = up(p) + h;
      down = params; down(p) = down(p) - h;
      fd(p) = (nll (up, i) - nll (down, i)) / (2 * h);
    end
    assert (grad, fd, 1e-6 * max (abs (fd)));
  end

  %% Checks: the class message, counts, and the model checks of the decoders.
  args = {nodePot, edgePot, edgeEnds, nStates, V, E, int32(10)};
  for pos = 3:7
    bad = args;
    bad{pos} = double (bad{pos});
    expect_error (@() Orvel_Marg_Loopy (bad{:}), "edgeEnds, nStates, V, E, maxIter must be int32");
  end
  expect_error (@() Orvel_Marg_Loopy (args{1:6}), "Orvel:Marg_Loopy:tooFewArguments");
  try
    [a, b, c, d, e, f] = Orvel_Marg_Loopy (args{:});
    error ("six outputs were accepted");
  catch err
    assert (err.identifier, "Orvel:Marg_Loopy:tooManyOutputs");
  end
  bad = args;
  bad{3} = int32 ([1 2; 3 2; 2 4; 4 6]);
  expect_error (@() Orvel_Marg_Loopy (bad{:}), "Orvel:Marg_Loopy:nodeOutOfRange");
  disp ("Octave is still running: marginal tests passed");
end

% Exact marginals and log Z by enumerating every labelling.
function [nodeBel, edgeBel, logZ] = enumerate (nodePot, edgePot, edgeEnds, nStates)
  [nNodes, S] = size (nodePot);
  nodeBel = zeros (nNodes, S);
  edgeBel = zeros (S, S, size (edgeEnds, 1));
  Z = 0;
  y = ones (1, nNodes);
  while (true)
    p = exp (Orvel_scoreLabeling (int32 (y), nodePot, edgePot, edgeEnds));
    Z = Z + p;
    for n = 1:nNodes
      nodeBel(n, y(n)) = nodeBel(n, y(n)) + p;
    end
    for e = 1:size (edgeEnds, 1)
      a = y(edgeEnds(e, 1)); b = y(edgeEnds(e, 2));
      edgeBel(a, b, e) = edgeBel(a, b, e) + p;
    end
    n = 1;
    while (n <= nNodes && y(n) == nStates(n))
      y(n) = 1;
      n = n + 1;
    end
    if (n > nNodes)
      break;
    end
    y(n) = y(n) + 1;
  end
  nodeBel = nodeBel / Z;
  edgeBel = edgeBel / Z;
  logZ = log (Z);
end

% -log p(Y(i,:)) of the CRF with parameters p, exactly.
function v = crf_nll (p, i, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, Y)
  [np, ep] = Orvel_Cond_featurePots (p, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, ...
                                     edgeEnds, int32 (i));
  [~, ~, logZ] = enumerate (np, ep, edgeEnds, nStates);
  v = logZ - Orvel_scoreLabeling (Y(i, :), np, ep, edgeEnds);
end
