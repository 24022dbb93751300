% Orvel_Marg_Loopy and Orvel_Marg_TreeWeighted in the real host: marginals
% and log Z against enumeration on trees (with self-loops too), the bound on
% a loopy graph, damping, the likelihood gradient that Orvel_Cond_LossGrad
% makes from the marginals against finite differences of the exact negative
% log-likelihood, the call forms, and the checks.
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

  %% The tree-reweighted form at weights 1 is the loopy one, bit for bit; so
  %% is a damping of 0; damped sweeps end at the same marginals.
  weighted = cell (1, 5);
  [weighted{:}] = Orvel_Marg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, V, E, ...
                                           int32 (100), ones (4, 1));
  assert (isequal (weighted, {nodeBel, edgeBel, logZ, sweeps, converged}));
  undamped = cell (1, 5);
  [undamped{:}] = Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (100), 0);
  assert (isequal (undamped, weighted));
  for damping = [0.3 0.8]
    [nb, eb, lz, sw, cv] = Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, ...
                                             int32 (1000), damping);
    assert (cv == 1 && sw > sweeps);
    assert (nb, exactNode, 1e-4);
    [nb2, ~, ~, sw2] = Orvel_Marg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, V, E, ...
                                                int32 (1000), ones (4, 1), damping);
    assert (isequal ({nb2, sw2}, {nb, sw}));
  end

  %% Self-loops act through their diagonal on their node: the example of a
  %% single node, then the tree above with three self-loops (two on node 2).
  [V1, E1] = Orvel_buildIncidence (int32 ([1 1]), int32 (1));
  for f = {@(varargin) Orvel_Marg_Loopy(varargin{:}), ...
           @(varargin) Orvel_Marg_TreeWeighted(varargin{:}, 0.5)}
    [nb, eb, lz, sw, cv] = f{1} ([1 1], [4 1; 1 1], int32 ([1 1]), int32 (2), V1, E1, int32 (50));
    assert (nb, [0.8 0.2], 1e-15);
    assert (eb, [0.8 0; 0 0.2], 1e-15);
    assert (lz, log (5), 1e-15);
    assert (cv, 1);
  end
  loopEnds = [edgeEnds; int32([2 2; 5 5; 2 2])];
  loopPot = cat (3, edgePot, rand (3, 3, 3) + 0.1);
  [lV, lE] = Orvel_buildIncidence (loopEnds, int32 (5));
  [exactNode, exactEdge, exactLogZ] = enumerate (nodePot, loopPot, loopEnds, nStates);
  [nb, eb, lz] = Orvel_Marg_Loopy (nodePot, loopPot, loopEnds, nStates, lV, lE, int32 (100));
  assert (nb, exactNode, 1e-13);
  assert (eb, exactEdge, 1e-13);
  assert (eb(:, :, 5), diag (nb(2, :)));
  assert (lz, exactLogZ, 1e-12);

  %% A cycle: the converged tree-reweighted log Z lies above the exact one
  %% (weights 3/4, the edge appearance probability of its spanning trees).
  cycleEnds = int32 ([1 2; 2 3; 3 4; 4 1]);
  [cV, cE] = Orvel_buildIncidence (cycleEnds, int32 (4));
  cycleNode = [0.9 0.1; 0.5 0.5; 0.3 0.7; 0.6 0.4];
  cycleStates = int32 ([2 2 2 2]);
  for strength = [1 3 10]
    cyclePot = repmat ([strength 1; 1 strength], [1 1 4]);
    [~, ~, exactLogZ] = enumerate (cycleNode, cyclePot, cycleEnds, cycleStates);
    [~, ~, bound, ~, cv] = Orvel_Marg_TreeWeighted (cycleNode, cyclePot, cycleEnds, cycleStates, ...
                                                    cV, cE, int32 (500), repmat (0.75, 4, 1));
    assert (cv == 1 && bound >= exactLogZ - 1e-12, sprintf ("strength %g: %g < %g", strength, bound, exactLogZ));
  end

  %% A CRF on that tree, without and with self-loops: the gradient LossGrad
  %% makes from the marginals is the finite-difference gradient of
  %% -log p(y) = -logPot(y) + log Z.
  for withLoops = [false true]
    if (withLoops)
      ends = loopEnds;
    else
      ends = edgeEnds;
    end
    nEdges = rows (ends);
    [eV, eE] = Orvel_buildIncidence (ends, int32 (5));
    nInstances = 2; nNodeFeatures = 2; nEdgeFeatures = 1;
    nodeFeatures = rand (nInstances, nNodeFeatures, 5);
    edgeFeatures = rand (nInstances, nEdgeFeatures, nEdges);
    nodeMap = int32 (reshape (mod (0:5 * 3 * nNodeFeatures - 1, 7), 5, 3, nNodeFeatures));      % tied, some 0
    edgeMap = int32 (reshape (7 + mod (0:3 * 3 * nEdges * nEdgeFeatures - 1, 4), 3, 3, nEdges, nEdgeFeatures));
    nParams = 10;
    Y = int32 ([1 2 2 1 3; 3 1 1 2 2]);
    params = randn (nParams, 1) / 2;
    nll = @(p, i) crf_nll (p, i, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, ends, Y);
    for i = 1:nInstances
      [np, ep] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, ...
                                         nStates, ends, int32 (i));
      [nb, eb] = Orvel_Marg_Loopy (np, ep, ends, nStates, eV, eE, int32 (100));
      grad = Orvel_Cond_LossGrad (zeros (nParams, 1), int32 (i), nb, eb, ends, nStates, ...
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
  [nNodes, maxState] = size (nodePot);
  nodeBel = zeros (nNodes, maxState);
  edgeBel = zeros (maxState, maxState, size (edgeEnds, 1));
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
