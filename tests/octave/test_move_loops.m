% The caller's side of move-making: the min-cut bindings and the move loops,
% against brute force on small models.
1;
if (exist ('orvel_move_cut') != 3)
  error ('the min-cut binding is not built beside the plug-ins (needs libmaxflow-dev)');
end

function Y = allLabelings (n, K)
  % Every labelling of n nodes with K states, one per row.
  Y = zeros (K ^ n, n);
  v = (0:K ^ n - 1)';
  for m = 1:n
    Y(:, m) = mod (v, K) + 1;
    v = floor (v / K);
  end
end

function E = energies (nodeE, edgeE, edgeEnds, Y)
  % Energy of every row of Y.
  [n, K] = size (nodeE);
  E = zeros (rows (Y), 1);
  for m = 1:n
    E += reshape (nodeE(m + n * (Y(:, m) - 1)), [], 1);
  end
  for e = 1:rows (edgeEnds)
    E += reshape (edgeE(Y(:, edgeEnds(e, 1)) + K * (Y(:, edgeEnds(e, 2)) - 1) + K * K * (e - 1)), [], 1);
  end
end

function [nodePot, edgePot, edgeEnds] = randomModel (n, K, nEdges, potts)
  nodePot = 0.05 + rand (n, K);
  nEdges = min (nEdges, n * (n - 1) / 2);
  edgeEnds = zeros (0, 2);
  while (rows (edgeEnds) < nEdges)   % random simple graph
    p = randperm (n, 2);
    if (! ismember (sort (p), sort (edgeEnds, 2), 'rows'))
      edgeEnds(end + 1, :) = p;
    end
  end
  edgeEnds = int32 (edgeEnds);
  if (potts)   % energy 0 on equal states, lambda(e) > 0 otherwise
    edgePot = zeros (K, K, nEdges);
    for e = 1:nEdges
      edgePot(:, :, e) = exp (-(0.2 + rand ()) * (1 - eye (K)));
    end
  else
    edgePot = 0.05 + rand (K, K, nEdges);
  end
end

rand ('seed', 3);

%% orvel_move_cut: the labelling of least move energy
for trial = 1:40
  n = randi ([1 8]);
  nEdges = randi ([0 12]);
  ee = int32 (randi (n, nEdges, 2));   % may repeat edges and hold self-loops
  mn = 4 * rand (n, 2) - 2;
  me = 4 * rand (4, nEdges) - 2;
  % Make each edge cuttable: E(1,2) large enough that w >= 0.
  me(3, :) = max (me(3, :), me(1, :) + me(4, :) - me(2, :)) + rand (1, nEdges);
  folded = Orvel_Move_CutWeights (mn, me, ee);
  [choice, flow, nDropped, delta] = orvel_move_cut (folded, me, ee);
  assert (nDropped, 0);
  C = allLabelings (n, 2);
  E = energies (mn, reshape (me, 2, 2, []), ee, C);
  assert (all (choice == 1 | choice == 2));
  best = energies (mn, reshape (me, 2, 2, []), ee, choice');
  assert (best, min (E), 1e-9);
  assert (flow, best - sum (min (folded, [], 2)) - sum (me(1, :)), 1e-9);
  assert (delta, best - E(end), 1e-9);   % the last row keeps every node at choice 2
end
% The change it reports counts the edges it left out, so it is the move's
% true change even where the cut is not exact.
for trial = 1:20
  n = randi ([2 6]);
  ee = int32 (randi (n, randi ([1 8]), 2));
  mn = 4 * rand (n, 2) - 2;
  me = 4 * rand (4, rows (ee)) - 2;   % some edges not cuttable
  [choice, ~, ~, delta] = orvel_move_cut (Orvel_Move_CutWeights (mn, me, ee), me, ee);
  E = @(c) energies (mn, reshape (me, 2, 2, []), ee, c);
  assert (delta, E(choice') - E(2 * ones (1, n)), 1e-9);
end
% A non-cuttable edge is left out and counted.
[choice, flow, nDropped] = orvel_move_cut ([0 0; 0 0], [0 0 -1 0], int32 ([1 2]));
assert (nDropped, 1);
assert (flow, 0);
expect_error (@() orvel_move_cut ([0 Inf; 0 0], [0 0 1 0], int32 ([1 2])), "Orvel:move_cut:notFinite");
expect_error (@() orvel_move_cut ([0 0; 0 0], [0 NaN 1 0], int32 ([1 2])), "Orvel:move_cut:notFinite");
expect_error (@() orvel_move_cut ([0 0; 0 0], [0 0 1 0], [1 2]), "edgeEnds must be int32");

%% orvel_energies and orvel_bad_potential: the energy tables of the loops
p = [exp(1.2) 1 0.3; 1 exp(1.2) 1e-300] .* ones (2, 3, 50);   % few distinct values, repeated
p(7) = 0.123;
expected = -log (p);
E = orvel_energies (p);
assert (isequal (E, expected));   % bit for bit, shape kept
q = p;
q(1) = q(1);                      % q holds its own data
orvel_energies (q);
assert (isequal (q, expected));
assert (isequal (-log (p), expected));   % neither form wrote into p
assert (orvel_energies ([0 Inf 1]), [Inf -Inf 0]);
for c = {[1 2 3], 0; [1 0 3], 2; [1 -2 0], 2; [Inf 1], 1; [1 1 NaN], 3; zeros(0, 3), 0}'
  assert (orvel_bad_potential (c{1}), c{2});
end
expect_error (@() orvel_energies (int32 (1)), "Orvel:energies:notRealDouble");

%% orvel_maxflow: the cut of an explicit graph
for trial = 1:20
  n = randi ([2 7]);
  edges = zeros (0, 2);
  for k = 1:randi ([0 10])
    edges(end + 1, :) = randperm (n, 2);
  end
  edges = int32 (edges);
  T = 3 * rand (n, 2);
  W = 3 * rand (rows (edges), 2);
  [side, flow] = orvel_maxflow (T, edges, W);
  % Cut cost of every assignment (1 source side, 2 sink side).
  C = allLabelings (n, 2);
  cost = (C == 2) * T(:, 1) + (C == 1) * T(:, 2);
  for e = 1:rows (edges)
    i = edges(e, 1); j = edges(e, 2);
    cost += (C(:, i) == 1 & C(:, j) == 2) * W(e, 1) + (C(:, i) == 2 & C(:, j) == 1) * W(e, 2);
  end
  assert (flow, min (cost), 1e-9);
  assert (cost(1 + (side' - 1) * 2 .^ (0:n - 1)'), flow, 1e-9);
end
expect_error (@() orvel_maxflow ([1 1; 1 1], int32 ([1 1]), [1 1]), "Orvel:maxflow:selfLoop");
expect_error (@() orvel_maxflow ([1 1; 1 1], int32 ([1 2]), [-1 1]), "Orvel:maxflow:badCapacity");

%% The move loops on small models, against the brute-force optimum
decoders = {@orvel_alpha_expansion, @orvel_expand_shrink};
for trial = 1:12
  n = randi ([4 10]);
  K = 3;
  [nodePot, edgePot, edgeEnds] = randomModel (n, K, randi ([n - 1, 2 * n]), true);
  nodeE = -log (nodePot); edgeE = -log (edgePot);
  Y = allLabelings (n, K);
  optimum = min (energies (nodeE, edgeE, edgeEnds, Y));
  start = randi (K, n, 1);
  for d = 1:2
    [y, energy, trace] = decoders{d} (nodePot, edgePot, edgeEnds, start);
    name = func2str (decoders{d});
    assert (energy, energies (nodeE, edgeE, edgeEnds, double (y')), 1e-12);
    assert (all (diff ([trace.sweeps(1); trace.moves]) <= 0), [name ': energy rose']);
    assert (trace.moves(end), energy, 1e-9 * abs (energy));   % the trace adds up changes
    % Potts: node and edge energies >= 0 and 0 on equal states, so the
    % bound of expansion moves holds for both (b = a moves are expansions).
    assert (energy <= 2 * optimum + 1e-12, sprintf ('%s: %g above twice %g', name, energy, optimum));
    % No expansion move lowers the final energy.
    subsets = allLabelings (n, 2) == 1;
    for s = 1:K
      Ys = repmat (double (y'), rows (subsets), 1);
      Ys(subsets) = s;
      assert (min (energies (nodeE, edgeE, edgeEnds, Ys)) >= energy - 1e-9, ...
              sprintf ('%s: an expansion to %d still lowers the energy', name, s));
    end
  end
end

%% Non-metric models: the energy still never rises
for trial = 1:8
  n = randi ([4 9]);
  [nodePot, edgePot, edgeEnds] = randomModel (n, 4, 2 * n, false);
  nodeE = -log (nodePot); edgeE = -log (edgePot);
  for d = 1:2
    [y, energy, trace] = decoders{d} (nodePot, edgePot, edgeEnds, ones (n, 1));
    assert (energy, energies (nodeE, edgeE, edgeEnds, double (y')), 1e-12);
    assert (all (diff ([trace.sweeps(1); trace.moves]) <= 0));
    assert (energy <= trace.sweeps(1));
  end
end

% Starting labelling by default: each node's largest potential.
[y, energy] = orvel_alpha_expansion ([0.9 0.1; 0.2 0.8], ones (2, 2, 0), int32 (zeros (0, 2)));
assert (y, int32 ([1; 2]));
assert (energy, -log (0.9) - log (0.8), 1e-15);

% Refused models: zero potentials, which a cut cannot carry.
expect_error (@() orvel_alpha_expansion ([1 0; 1 1], ones (2, 2, 1), int32 ([1 2])), "Orvel:moves:badPotential");
expect_error (@() orvel_expand_shrink ([1 1; 1 1], zeros (2, 2, 1), int32 ([1 2])), "Orvel:moves:badPotential");

disp ("Octave is still running: move loop tests passed");
