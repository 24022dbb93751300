% The conditional model plug-ins in the real host: argument wiring (checked
% against brute force and finite differences through the plug-ins), the
% in-place and functional call forms, and every check leaving the
% accumulators untouched.
function test_conditional ()
  m = tiny_model ();
  nP = numel (m.params);

  % featurePots: states beyond nStates stay 0; orientation and instance i.
  [nodePot, edgePot] = potentials (m, m.params, 2);
  assert (size (nodePot), [m.nNodes, 3]);
  assert (size (edgePot), [3, 3, size(m.edgeEnds, 1)]);
  assert (nodePot(4, 2:3), [0 0]);                 % node 4 has one state
  % Edge 1 runs from node 1 (2 states, first axis) to node 2 (3 states);
  % edge 3 from node 3 (2 states) to node 4 (1 state).
  assert (all (all (edgePot(1:2, :, 1) > 0)) && all (edgePot(3, :, 1) == 0));
  assert (all (edgePot(1:2, 1, 3) > 0) && ! any (any (edgePot(:, 2:3, 3))) && edgePot(3, 1, 3) == 0);
  exists = double ((1:3) <= double (m.nStates));
  assert (nodePot, exp (brute_node_scores (m, m.params, 2)) .* exists, -1e-15);
  changed = m;
  changed.nodeFeatures([1 3], :, :) = NaN;         % other instances are never read
  changed.edgeFeatures([1 3], :, :) = NaN;
  [np2, ep2] = potentials (changed, m.params, 2);
  assert (isequal (np2, nodePot) && isequal (ep2, edgePot));

  % No edges: the edge table is maxState x maxState x 0, the nodes as usual.
  [np0, ep0] = Orvel_Cond_featurePots (m.params, m.nodeFeatures, zeros (3, 2, 0), m.nodeMap, ...
                                       zeros (3, 3, 0, 2, "int32"), m.nStates, zeros (0, 2, "int32"), int32 (2));
  assert (size (ep0), [3 3 0]);
  assert (isequal (np0, nodePot));

  % PseudoLoss through featurePots: the loss against brute force, its
  % gradient against central differences.
  [loss, grad] = pseudo_objective (m, m.params);
  assert (loss, brute_pseudo_loss (m, m.params), -1e-12);
  assert_gradient (grad, central_differences (@(p) brute_pseudo_loss (m, p), m.params));

  % LossGrad with exact marginals: the gradient of the exact likelihood.
  g = zeros (nP, 1);
  for i = 1:m.nInstances
    [nodeBel, edgeBel] = exact_marginals (m, m.params, i);
    g = Orvel_Cond_LossGrad (g, int32(i), nodeBel, edgeBel, m.edgeEnds, m.nStates, ...
                             m.nodeMap, m.edgeMap, m.nodeFeatures, m.edgeFeatures, m.Y);
  end
  assert_gradient (g, central_differences (@(p) exact_nll (m, p), m.params));

  % Both call forms. With outputs the arguments stay as they were, even for
  % variables that share their data; without, the arguments are added into,
  % and two calls add twice.
  [nodePot, edgePot] = potentials (m, m.params, 1);
  pseudoArgs = {int32(1), nodePot, edgePot, m.edgeEnds, m.V, m.E, m.nStates, m.nodeMap, ...
                m.edgeMap, m.nodeFeatures, m.edgeFeatures, m.Y};
  loss = zeros (1, 1);
  grad = zeros (nP, 1) + 0.5;
  sharedGrad = grad;
  [l1, g1] = Orvel_Cond_PseudoLoss (loss, grad, pseudoArgs{:});
  assert (loss, 0);
  assert (isequal (grad, sharedGrad) && all (grad == 0.5));
  assert (l1 > 0 && any (g1 != 0.5));
  lOnly = Orvel_Cond_PseudoLoss (loss, grad, pseudoArgs{:});
  assert (lOnly, l1);
  assert (all (grad == 0.5));
  [l2, g2] = Orvel_Cond_PseudoLoss (l1, g1, pseudoArgs{:});

  Orvel_Cond_PseudoLoss (loss, grad, pseudoArgs{:});
  assert (loss, l1);
  assert (grad, g1);
  Orvel_Cond_PseudoLoss (loss, grad, pseudoArgs{:});
  assert (loss, l2);
  assert (grad, g2);

  [nodeBel, edgeBel] = exact_marginals (m, m.params, 1);
  gradArgs = {int32(1), nodeBel, edgeBel, m.edgeEnds, m.nStates, m.nodeMap, m.edgeMap, ...
              m.nodeFeatures, m.edgeFeatures, m.Y};
  grad = zeros (nP, 1);
  sharedGrad = grad;
  g1 = Orvel_Cond_LossGrad (grad, gradArgs{:});
  assert (isequal (grad, sharedGrad) && all (grad == 0) && any (g1 != 0));
  g2 = Orvel_Cond_LossGrad (g1, gradArgs{:});
  Orvel_Cond_LossGrad (grad, gradArgs{:});
  assert (grad, g1);
  Orvel_Cond_LossGrad (grad, gradArgs{:});
  assert (grad, g2);

  % Observed beliefs leave grad unchanged.
  obsBel = zeros (m.nNodes, 3);
  obsEdge = zeros (3, 3, size (m.edgeEnds, 1));
  y = double (m.Y(1, :));
  obsBel(sub2ind (size (obsBel), 1:m.nNodes, y)) = 1;
  for e = 1:size (m.edgeEnds, 1)
    obsEdge(y(m.edgeEnds(e, 1)), y(m.edgeEnds(e, 2)), e) = 1;
  end
  g = Orvel_Cond_LossGrad (g1, gradArgs{1}, obsBel, obsEdge, gradArgs{4:end});
  assert (isequal (g, g1));

  check_refusals (m, pseudoArgs, gradArgs);
  check_fused_objective (m);
  disp ("Octave is still running: conditional tests passed");
end

% The fused objective against the two-plug-in loop, its call forms, and the
% same bits for any ORVEL_NUM_THREADS.
function check_fused_objective (m)
  objective = @(list) Orvel_Cond_PseudoObjective (m.params, m.nodeFeatures, m.edgeFeatures, ...
                                                  m.nodeMap, m.edgeMap, m.nStates, m.edgeEnds, ...
                                                  m.V, m.E, m.Y, int32 (list));
  [want, wantGrad] = pseudo_objective (m, m.params);
  [loss, grad] = objective (1:m.nInstances);
  assert (size (grad), [numel(m.params), 1]);
  assert (loss, want, -1e-12);
  assert (grad, wantGrad(:), 1e-12 * max (abs (wantGrad)));
  assert (objective (1:m.nInstances), loss);           % one output: the loss
  [l0, g0] = objective ([]);
  assert (l0 == 0 && isequal (g0, zeros (numel (m.params), 1)));
  [l2, g2] = objective ([3 1 2 3]);                     % any order; repeats count
  [l3, g3] = objective (3);
  assert (l2, loss + l3, -1e-12);
  assert (g2, grad + g3, 1e-12 * max (abs (grad)));
  was = getenv ("ORVEL_NUM_THREADS");
  restore = onCleanup (@() setenv ("ORVEL_NUM_THREADS", was));
  list = repmat (1:m.nInstances, 1, 5);
  setenv ("ORVEL_NUM_THREADS", "1");
  [l1, g1] = objective (list);
  setenv ("ORVEL_NUM_THREADS", "3");
  [l4, g4] = objective (list);
  assert (isequal (l1, l4) && isequal (g1, g4));
end

% Every refused call, in the in-place form, must leave loss and grad as they
% were: the checks come before any write.
function check_refusals (m, pseudoArgs, gradArgs)
  nP = numel (m.params);
  loss = zeros (1, 1) + 2;
  grad = zeros (nP, 1) + 3;
  featArgs = {m.params, m.nodeFeatures, m.edgeFeatures, m.nodeMap, m.edgeMap, m.nStates, ...
              m.edgeEnds, int32(1)};
  withAcc = @(rest) [{loss, grad}, rest];

  bigNode = m.nodeMap;  bigNode(2, 3, 1) = nP + 1;        % node 2, state 3 exists
  hidden = m.nodeMap;   hidden(4, 3, 2) = 999;             % node 4 has no state 3
  bigEdge = m.edgeMap;  bigEdge(2, 3, 2, 2) = nP + 1;      % edge 2: node 3 (2) -> node 2 (3)
  hiddenE = m.edgeMap;  hiddenE(3, 1, 2, 1) = 999;         % state 3 of node 3 does not exist
  badV = m.V;  badV(2) = badV(2) + 1;
  badY = m.Y;  badY(1, 4) = 2;                            % node 4 has one state
  zeroY = m.Y;  zeroY(1, 1) = 0;
  badStates = m.nStates;  badStates(3) = 0;
  badEnds = m.edgeEnds;  badEnds(2, 1) = 5;

  % {plug-in, arguments, position, replacement, identifier or message text}
  pseudo = "Cond_PseudoLoss";
  cases = {
    pseudo, pseudoArgs, 3, int32(0), "instanceOutOfRange"
    pseudo, pseudoArgs, 3, int32(4), "instanceOutOfRange"
    pseudo, pseudoArgs, 3, int32([]), "emptyArgument"
    pseudo, pseudoArgs, 10, bigNode, "parameterOutOfRange"
    pseudo, pseudoArgs, 11, bigEdge, "parameterOutOfRange"
    pseudo, pseudoArgs, 14, badY, "labelOutOfRange"
    pseudo, pseudoArgs, 14, zeroY, "labelOutOfRange"
    pseudo, pseudoArgs, 14, m.Y(1:2, :), "instanceCountMismatch"
    pseudo, pseudoArgs, 14, m.Y(:, 1:3), "tooFewElements"
    pseudo, pseudoArgs, 9, badStates, "stateCountOutOfRange"
    pseudo, pseudoArgs, 9, m.nStates(1:3), "tooFewElements"
    pseudo, pseudoArgs, 6, badEnds, "nodeOutOfRange"
    pseudo, pseudoArgs, 7, badV, "notIncidence"
    pseudo, pseudoArgs, 8, flipud(m.E), "notIncidence"
    pseudo, pseudoArgs, 4, pseudoArgs{2}(:, 1:2), "tooFewElements"
    pseudo, pseudoArgs, 5, pseudoArgs{3}(:, :, 1:3), "tooFewElements"
    pseudo, pseudoArgs, 12, m.nodeFeatures(:, :, 1:3), "tooFewElements"
    pseudo, pseudoArgs, 13, m.edgeFeatures(1:2, :, :), "instanceCountMismatch"
    pseudo, pseudoArgs, 1, [], "emptyArgument"
    pseudo, pseudoArgs, 1, single(2), "notRealDouble"
    pseudo, pseudoArgs, 2, complex(grad, 0), "notRealDouble"
    pseudo, pseudoArgs, 4, int32(pseudoArgs{2}), "notRealDouble"
    pseudo, pseudoArgs, 3, 1, "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32"
    pseudo, pseudoArgs, 14, double(m.Y), "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32"
    "Cond_LossGrad", gradArgs, 2, int32(4), "instanceOutOfRange"
    "Cond_LossGrad", gradArgs, 7, bigNode, "parameterOutOfRange"
    "Cond_LossGrad", gradArgs, 8, bigEdge, "parameterOutOfRange"
    "Cond_LossGrad", gradArgs, 11, badY, "labelOutOfRange"
    "Cond_LossGrad", gradArgs, 9, m.nodeFeatures(1:2, :, :), "instanceCountMismatch"
    "Cond_LossGrad", gradArgs, 3, gradArgs{2}(:, 1:2), "tooFewElements"
    "Cond_LossGrad", gradArgs, 4, gradArgs{3}(:, :, 1), "tooFewElements"
    "Cond_LossGrad", gradArgs, 6, m.nStates(1:2), "tooFewElements"
    "Cond_LossGrad", gradArgs, 5, badEnds, "nodeOutOfRange"
    "Cond_LossGrad", gradArgs, 1, single(grad), "notRealDouble"
    "Cond_LossGrad", gradArgs, 2, 1, "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32"
    "Cond_LossGrad", gradArgs, 11, double(m.Y), "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32"
  };
  for k = 1:rows (cases)
    [name, args, pos, value, expected] = cases{k, :};
    if (strcmp (name, pseudo))
      args = withAcc (args);
    else
      args = [{grad}, args];
    end
    args{pos} = value;
    if (strncmp (expected, "i,", 2) || strncmp (expected, "edgeEnds,", 9))
      want = expected;
    else
      want = ["Orvel:" name ":" expected];
    end
    expect_error (@() feval (["Orvel_" name], args{:}), want);
    assert (loss, 2, 0);
    assert (all (grad == 3), sprintf ("case %d wrote grad", k));
  end

  % Entries of states that do not exist are never read, so they may hold anything.
  args = withAcc (pseudoArgs);  args{10} = hidden;  args{11} = hiddenE;
  [l, g] = Orvel_Cond_PseudoLoss (args{:});
  args0 = withAcc (pseudoArgs);
  [l0, g0] = Orvel_Cond_PseudoLoss (args0{:});
  assert (l == l0 && isequal (g, g0));
  % Nor is an entry of existing states that the labels do not select (the
  % pseudo-likelihood reads one column and one row of each edge's table):
  % both forms accept it and agree, with a small gradient (checked as read)
  % and with a large one (the entries read scanned first).
  t = pseudoArgs{1};
  e = find (m.nStates(m.edgeEnds(:, 1)) > 1 & m.nStates(m.edgeEnds(:, 2)) > 1, 1);
  s1 = 1 + (m.Y(t, m.edgeEnds(e, 1)) == 1);
  s2 = 1 + (m.Y(t, m.edgeEnds(e, 2)) == 1);
  for nGrad = [nP, numel(m.nodeMap) + numel(m.edgeMap)]
    args = [{0, zeros(nGrad, 1)}, pseudoArgs];
    args{11}(s1, s2, e, 1) = nGrad + 1;
    [l, g] = Orvel_Cond_PseudoLoss (args{:});
    L = zeros (1, 1);  G = zeros (nGrad, 1);
    Orvel_Cond_PseudoLoss (L, G, args{3:end});
    assert (L == l && isequal (G, g));
    args{11}(s1, m.Y(t, m.edgeEnds(e, 2)), e, 1) = nGrad + 1;   % read: refused by both
    expect_error (@() Orvel_Cond_PseudoLoss (args{:}), "Orvel:Cond_PseudoLoss:parameterOutOfRange");
    expect_error (@() Orvel_Cond_PseudoLoss (L, G, args{3:end}), ...
                  "Orvel:Cond_PseudoLoss:parameterOutOfRange", ...
                  sprintf ("entry (%d,%d,%d,1) is %d", s1, m.Y(t, m.edgeEnds(e, 2)), e, nGrad + 1));
    assert (L == l && isequal (G, g));
  end
  fa = featArgs;  fa{4} = hidden;  fa{5} = hiddenE;
  [np, ep] = Orvel_Cond_featurePots (fa{:});
  [np0, ep0] = Orvel_Cond_featurePots (featArgs{:});
  assert (isequal (np, np0) && isequal (ep, ep0));

  % featurePots refusals.
  fp = {
    1, m.params(1:nP-1), "parameterOutOfRange"
    5, bigEdge, "parameterOutOfRange"
    8, int32(0), "instanceOutOfRange"
    3, m.edgeFeatures(1:2, :, :), "instanceCountMismatch"
    2, m.nodeFeatures(:, :, 1:3), "tooFewElements"
    5, m.edgeMap(:, :, :, 1), "tooFewElements"
    7, badEnds, "nodeOutOfRange"
    6, badStates, "stateCountOutOfRange"
    4, double(m.nodeMap), "edgeEnds, nStates, nodeMap, edgeMap, i must be int32"
    8, 1, "edgeEnds, nStates, nodeMap, edgeMap, i must be int32"
  };
  for k = 1:rows (fp)
    args = featArgs;
    args{fp{k, 1}} = fp{k, 2};
    want = fp{k, 3};
    if (! any (want == " "))
      want = ["Orvel:Cond_featurePots:" want];
    end
    expect_error (@() Orvel_Cond_featurePots (args{:}), want);
  end

  % Messages name the argument, the entry, its value and the range.
  try
    Orvel_Cond_PseudoLoss (loss, grad, pseudoArgs{1:7}, bigNode, pseudoArgs{9:end});
    error ("an out-of-range parameter number was accepted");
  catch err
    assert (! isempty (strfind (err.message, "argument 10 (nodeMap): entry (2,3,1) is 7, above numel(grad) = 6")));
  end
  try
    Orvel_Cond_LossGrad (grad, gradArgs{1:9}, badY);
    error ("a label out of range was accepted");
  catch err
    assert (! isempty (strfind (err.message, "argument 11 (Y): entry (1,4) is 2, outside 1..nStates(4) = 1..1")));
  end
  expect_error (@() Orvel_Cond_LossGrad (grad, gradArgs{1:end-1}), "Orvel:Cond_LossGrad:tooFewArguments");
  try
    [a, b] = Orvel_Cond_LossGrad (grad, gradArgs{:});
    error ("two outputs were accepted");
  catch err
    assert (err.identifier, "Orvel:Cond_LossGrad:tooManyOutputs");
  end
  assert (loss, 2, 0);
  assert (all (grad == 3));
end

% Four nodes with 2, 3, 2 and 1 states, edges in both orientations, three
% instances, tied and "none" map entries (values -1..6 for 6 parameters).
function m = tiny_model ()
  m.nNodes = 4;
  m.nInstances = 3;
  m.nStates = int32 ([2; 3; 2; 1]);
  m.edgeEnds = int32 ([1 2; 3 2; 3 4; 4 1; 1 3]);
  [m.V, m.E] = Orvel_buildIncidence (m.edgeEnds, int32 (4));
  nEdges = rows (m.edgeEnds);
  m.params = [0.7; -1.1; 0.4; 1.3; -0.6; 0.9];
  m.nodeMap = int32 (reshape (mod ((1:4*3*2) * 5, 8) - 1, 4, 3, 2));
  m.edgeMap = int32 (reshape (mod ((1:3*3*nEdges*2) * 3, 8) - 1, 3, 3, nEdges, 2));
  m.nodeFeatures = reshape (sin (1:3*2*4), 3, 2, 4);
  m.edgeFeatures = reshape (cos (1:3*2*nEdges), 3, 2, nEdges);
  m.Y = int32 ([1 3 2 1; 2 1 1 1; 2 2 2 1]);
end

function [nodePot, edgePot] = potentials (m, params, i)
  [nodePot, edgePot] = Orvel_Cond_featurePots (params, m.nodeFeatures, m.edgeFeatures, ...
                                               m.nodeMap, m.edgeMap, m.nStates, m.edgeEnds, int32(i));
end

function [loss, grad] = pseudo_objective (m, params)
  loss = 0;
  grad = zeros (size (params));
  for i = 1:m.nInstances
    [nodePot, edgePot] = potentials (m, params, i);
    [loss, grad] = Orvel_Cond_PseudoLoss (loss, grad, int32(i), nodePot, edgePot, m.edgeEnds, ...
                                          m.V, m.E, m.nStates, m.nodeMap, m.edgeMap, ...
                                          m.nodeFeatures, m.edgeFeatures, m.Y);
  end
end

function score = brute_node_scores (m, params, i)
  score = zeros (m.nNodes, 3);
  for n = 1:m.nNodes
    for s = 1:m.nStates(n)
      for f = 1:size (m.nodeMap, 3)
        p = m.nodeMap(n, s, f);
        if (p > 0)
          score(n, s) += params(p) * m.nodeFeatures(i, f, n);
        end
      end
    end
  end
end

% Log-score of a whole labelling y (1-based), straight from the features.
function score = label_score (m, params, i, y)
  ns = brute_node_scores (m, params, i);
  score = sum (ns(sub2ind (size (ns), 1:m.nNodes, y)));
  for e = 1:rows (m.edgeEnds)
    for f = 1:size (m.edgeMap, 4)
      p = m.edgeMap(y(m.edgeEnds(e, 1)), y(m.edgeEnds(e, 2)), e, f);
      if (p > 0)
        score += params(p) * m.edgeFeatures(i, f, e);
      end
    end
  end
end

function loss = brute_pseudo_loss (m, params)
  loss = 0;
  for i = 1:m.nInstances
    y = double (m.Y(i, :));
    for n = 1:m.nNodes
      z = y;
      w = zeros (1, m.nStates(n));
      for s = 1:m.nStates(n)
        z(n) = s;
        w(s) = label_score (m, params, i, z);
      end
      loss += log (sum (exp (w))) - w(y(n));
    end
  end
end

function Z = all_labellings (m)
  Z = 1;
  for n = 1:m.nNodes
    Z = [repmat(Z, m.nStates(n), 1), kron((1:double (m.nStates(n)))', ones (rows (Z), 1))];
  end
  Z = Z(:, 2:end);
end

function [nodeBel, edgeBel] = exact_marginals (m, params, i)
  Z = all_labellings (m);
  w = zeros (rows (Z), 1);
  for k = 1:rows (Z)
    w(k) = exp (label_score (m, params, i, Z(k, :)));
  end
  w /= sum (w);
  nodeBel = zeros (m.nNodes, 3);
  edgeBel = zeros (3, 3, rows (m.edgeEnds));
  for k = 1:rows (Z)
    for n = 1:m.nNodes
      nodeBel(n, Z(k, n)) += w(k);
    end
    for e = 1:rows (m.edgeEnds)
      edgeBel(Z(k, m.edgeEnds(e, 1)), Z(k, m.edgeEnds(e, 2)), e) += w(k);
    end
  end
end

function nll = exact_nll (m, params)
  Z = all_labellings (m);
  nll = 0;
  for i = 1:m.nInstances
    w = zeros (rows (Z), 1);
    for k = 1:rows (Z)
      w(k) = label_score (m, params, i, Z(k, :));
    end
    nll += log (sum (exp (w))) - label_score (m, params, i, double(m.Y(i, :)));
  end
end

function g = central_differences (f, x)
  h = 1e-5;
  g = zeros (size (x));
  for k = 1:numel (x)
    up = x;  up(k) += h;
    down = x;  down(k) -= h;
    g(k) = (f (up) - f (down)) / (2 * h);
  end
end

function assert_gradient (g, fd)
  assert (size (g), size (fd));
  assert (norm (g - fd) <= 1e-6 * max (1, norm (fd)), "gradient off by %g", norm (g - fd));
end
