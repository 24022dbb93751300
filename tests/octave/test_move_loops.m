% The caller's side of move-making: the plug-ins that cut (orvel_maxflow
% among them), the energy-table helpers and the move loops, against brute force on small models, and the compiled loops bit
% for bit against the m-code loops.
1;
% The m-code loops, the tests' reference, live beside the tests.
addpath (fullfile (fileparts (mfilename ('fullpath')), 'reference'));
if (exist ('Orvel_Move_Cut') != 3 || exist ('Orvel_Move_AlphaExpansion') != 3)
  error ('the plug-ins that cut are not built (needs libmaxflow-dev)');
end

function Y = allLabelings (n, maxState)
  % Every labelling of n nodes with maxState states, one per row.
  Y = zeros (maxState ^ n, n);
  v = (0:maxState ^ n - 1)';
  for m = 1:n
    Y(:, m) = mod (v, maxState) + 1;
    v = floor (v / maxState);
  end
end

function E = energies (nodeE, edgeE, edgeEnds, Y)
  % Energy of every row of Y.
  [n, maxState] = size (nodeE);
  E = zeros (rows (Y), 1);
  for m = 1:n
    E += reshape (nodeE(m + n * (Y(:, m) - 1)), [], 1);
  end
  for e = 1:rows (edgeEnds)
    E += reshape (edgeE(Y(:, edgeEnds(e, 1)) + maxState * (Y(:, edgeEnds(e, 2)) - 1) + maxState * maxState * (e - 1)), [], 1);
  end
end

function [nodePot, edgePot, edgeEnds] = randomModel (n, maxState, nEdges, potts)
  nodePot = 0.05 + rand (n, maxState);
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
    edgePot = zeros (maxState, maxState, nEdges);
    for e = 1:nEdges
      edgePot(:, :, e) = exp (-(0.2 + rand ()) * (1 - eye (maxState)));
    end
  else
    edgePot = 0.05 + rand (maxState, maxState, nEdges);
  end
end

rand ('seed', 3);

%% Orvel_Move_Cut: the labelling of least move energy
for trial = 1:40
  n = randi ([1 8]);
  nEdges = randi ([0 12]);
  ee = int32 (randi (n, nEdges, 2));   % may repeat edges and hold self-loops
  mn = 4 * rand (n, 2) - 2;
  me = 4 * rand (4, nEdges) - 2;
  % Make each edge cuttable: E(1,2) large enough that w >= 0.
  me(3, :) = max (me(3, :), me(1, :) + me(4, :) - me(2, :)) + rand (1, nEdges);
  folded = Orvel_Move_CutWeights (mn, me, ee);
  [choice, flow, nDropped, delta] = Orvel_Move_Cut (folded, me, ee);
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
  [choice, ~, ~, delta] = Orvel_Move_Cut (Orvel_Move_CutWeights (mn, me, ee), me, ee);
  E = @(c) energies (mn, reshape (me, 2, 2, []), ee, c);
  assert (delta, E(choice') - E(2 * ones (1, n)), 1e-9);
end
% A non-cuttable edge is left out and counted.
[choice, flow, nDropped] = Orvel_Move_Cut ([0 0; 0 0], [0 0 -1 0], int32 ([1 2]));
assert (nDropped, 1);
assert (flow, 0);
expect_error (@() Orvel_Move_Cut ([0 Inf; 0 0], [0 0 1 0], int32 ([1 2])), "Orvel:Move_Cut:notFinite");
expect_error (@() Orvel_Move_Cut ([0 0; 0 0], [0 NaN 1 0], int32 ([1 2])), "Orvel:Move_Cut:notFinite");
expect_error (@() Orvel_Move_Cut ([0 0; 0 0], [0 0 1 0], [1 2]), "edgeEnds must be int32");
% Finite weights whose difference overflows: refused, naming the node.
expect_error (@() Orvel_Move_Cut ([-1e308, 1e308; 0, 1], [0 0 2 0], int32 ([1 2])), ...
              "Orvel:Move_Cut:notFinite", "row 1, -1e+308 and 1e+308");
% +Inf in column 1: a choice 1 the node cannot take.
[choice, ~, ~, delta] = Orvel_Move_Cut ([-5 0; Inf 0], [0 0 0 0], int32 ([1 2]));
assert (choice, [1; 2]);
assert (delta, -5);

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
truncated = @(np, ep, ee, y0) orvel_alpha_expansion (np, ep, ee, y0, struct ('truncate', true));
decoders = {@orvel_alpha_expansion, @orvel_expand_shrink, @orvel_alpha_expansion_mcode, ...
            @orvel_expand_shrink_mcode, truncated};
for trial = 1:12
  n = randi ([4 10]);
  maxState = 3;
  [nodePot, edgePot, edgeEnds] = randomModel (n, maxState, randi ([n - 1, 2 * n]), true);
  nodeE = -log (nodePot); edgeE = -log (edgePot);
  Y = allLabelings (n, maxState);
  optimum = min (energies (nodeE, edgeE, edgeEnds, Y));
  start = randi (maxState, n, 1);
  for d = 1:numel (decoders)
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
    for s = 1:maxState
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
  for d = 1:numel (decoders)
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

% Energies within a double whose adjusted potentials overflow: the compiled
% expansion-shrink loop decodes them as the compact form of the same
% energies does, to the optimum; the m-code loop stops at the overflow.
np = [0.5 0.8; 0.9 0.5]; ep = [0.3 0.8; 1e308 0.7]; ee = int32 ([1 2]);
[y, energy] = Orvel_Move_ExpandShrinkLoop (np, ep, ee, int32 ([1; 2]), int32 (5));
model = struct ("nodeEnergy", -log (np), "edgeTables", -log (ep), "edgeTable", int32 (1), ...
                "edgeWeight", 1, "edgeEnds", ee);
[y2, energy2] = orvel_expand_shrink (model, int32 ([1; 2]));
assert (isequal (y, y2, int32 ([2; 1])) && energy == energy2);
assert (energy, min (energies (-log (np), -log (ep), ee, allLabelings (2, 2))), 1e-12);
expect_error (@() orvel_expand_shrink_mcode (np, ep, ee, int32 ([1; 2])), "Orvel:Move_Cut:notFinite");

% Refused models: zero potentials, which a cut cannot carry.
expect_error (@() orvel_alpha_expansion ([1 0; 1 1], ones (2, 2, 1), int32 ([1 2])), "Orvel:Move_AlphaExpansion:badPotential");
expect_error (@() orvel_expand_shrink ([1 1; 1 1], zeros (2, 2, 1), int32 ([1 2])), "Orvel:Move_ExpandShrinkLoop:badPotential");
expect_error (@() orvel_alpha_expansion_mcode ([1 0; 1 1], ones (2, 2, 1), int32 ([1 2])), "Orvel:moves:badPotential");

%% The compiled loops against the m-code loops, bit for bit
% Each row: a model maker, label count, node count, edges per node. Tables
% shared by every edge (read once per call) and one per edge (read entry by
% entry) both appear.
function edgePot = tables (maxState, nEdges, kind)
  [a, b] = ndgrid (1:maxState, 1:maxState);
  switch (kind)
    case "potts"          % one table for all
      edgePot = repmat (exp (-0.8 * (a != b)), [1 1 nEdges]);
    case "pottsPerEdge"   % a strength per edge
      edgePot = exp (-reshape (0.2 + rand (1, nEdges), 1, 1, []) .* (a != b));
    case "truncated"      % truncated linear, shared
      edgePot = repmat (exp (-0.5 * min (abs (a - b), 2)), [1 1 nEdges]);
    case "fewTables"      % three truncated tables taken in turn
      T = cat (3, exp (-0.3 * min (abs (a - b), 1)), exp (-0.7 * min (abs (a - b), 2)), exp (-(a != b)));
      edgePot = T(:, :, mod (0:nEdges - 1, 3) + 1);
    otherwise             % non-metric: any positive table per edge
      edgePot = 0.05 + rand (maxState, maxState, nEdges);
  end
end
function [edgeEnds, n] = grid (rows, cols)
  n = rows * cols;
  id = reshape (1:n, rows, cols);
  edgeEnds = int32 ([id(1:end-1, :)(:), id(2:end, :)(:); id(:, 1:end-1)(:), id(:, 2:end)(:)]);
end
cases = {          % kind, maxState, rows, cols
  "potts", 2, 6, 7
  "potts", 4, 9, 8
  "potts", 8, 5, 6
  "pottsPerEdge", 3, 7, 7
  "truncated", 5, 8, 8
  "truncated", 16, 6, 6
  "fewTables", 6, 6, 7
  "nonMetric", 3, 5, 5
  "nonMetric", 4, 6, 4
  "nonMetric", 7, 4, 5      % states held by no node or by one: shrink moves skipped or not
};
for c = 1:rows (cases)
  [kind, maxState, r, cc] = cases{c, :};
  [edgeEnds, n] = grid (r, cc);
  nodePot = 0.02 + rand (n, maxState);
  edgePot = tables (maxState, rows (edgeEnds), kind);
  for start = {[], randi(maxState, n, 1), ones(n, 1)}
    for opts = {struct(), struct('maxSweeps', 1)}
      pairs = {@orvel_alpha_expansion, @orvel_alpha_expansion_mcode
               @orvel_expand_shrink, @orvel_expand_shrink_mcode};
      for d = 1:2
        [y1, e1, t1] = pairs{d, 1} (nodePot, edgePot, edgeEnds, start{1}, opts{1});
        [y2, e2, t2] = pairs{d, 2} (nodePot, edgePot, edgeEnds, start{1}, opts{1});
        what = sprintf ("%s, %s maxState = %d", func2str (pairs{d, 1}), kind, maxState);
        assert (isequal (y1, y2), [what ": labellings differ"]);
        assert (isequal (e1, e2), [what ": energies differ"]);
        assert (isequal (t1, t2), [what ": traces differ"]);
      end
      % The compact model of the same energies: the same labelling, energy and trace.
      model = struct ("nodeEnergy", -log (nodePot), "edgeTables", -log (edgePot), ...
                      "edgeTable", int32 (1:rows (edgeEnds))', "edgeWeight", ones (rows (edgeEnds), 1), ...
                      "edgeEnds", edgeEnds);
      [y3, e3, t3] = orvel_alpha_expansion (model, start{1}, opts{1});
      [y1, e1, t1] = orvel_alpha_expansion (nodePot, edgePot, edgeEnds, start{1}, opts{1});
      assert (isequal (y3, y1) && isequal (e3, e1) && isequal (t3, t1), ["compact model: " kind]);
    end
  end
end

%% Truncating the terms a cut cannot carry
% On metric models the same bits as without; on non-metric
% ones lower energies. The fixture: both nodes would gain 3 in state 2; the
% edge charges 10 there, 4 for states (1,2) and 0 for (2,1). Left out of the
% cut, the edge is carried with (1,2) raised from 4 to 10 - 0 and no move
% pays; raising the larger entry, (2,1) to 10 - 4, node 1 moves (-3).
for c = {{"truncated", 5, 6, 6}, {"fewTables", 4, 5, 5}}
  [kind, maxState, r, cc] = c{1}{:};
  [edgeEnds, n] = grid (r, cc);
  nodePot = 0.02 + rand (n, maxState);
  edgePot = tables (maxState, rows (edgeEnds), kind);
  [y1, e1, t1] = orvel_alpha_expansion (nodePot, edgePot, edgeEnds, []);
  [y2, e2, t2] = orvel_alpha_expansion (nodePot, edgePot, edgeEnds, [], struct ('truncate', true));
  assert (isequal ({y1, e1, t1}, {y2, e2, t2}), ["truncation changed a metric model: " kind]);
end
np = exp (-[0 -3; 0 -3]); ep = exp (-[0 4; 0 10]); ee = int32 ([1 2]);
[y, energy] = orvel_alpha_expansion (np, ep, ee, int32 ([1; 1]));
assert (isequal (y, int32 ([1; 1])) && energy == 0);
[y, energy, trace] = orvel_alpha_expansion (np, ep, ee, int32 ([1; 1]), struct ('truncate', true));
assert (y, int32 ([2; 1]));
assert (energy, -3, 1e-12);
assert (all (diff ([trace.sweeps(1); trace.moves]) <= 0));
model = struct ("nodeEnergy", [0 -3; 0 -3], "edgeTables", [0 4; 0 10], "edgeTable", int32 (1), ...
                "edgeWeight", 1, "edgeEnds", ee);
[y2, energy2] = orvel_alpha_expansion (model, int32 ([1; 1]), struct ('truncate', true));
assert (isequal (y2, y) && energy2 == -3);
% Over random non-metric models truncation ends lower in sum.
sums = [0 0];
for trial = 1:20
  [nodePot, edgePot, edgeEnds] = randomModel (12, 4, 24, false);
  [~, e1] = orvel_alpha_expansion (nodePot, edgePot, edgeEnds, ones (12, 1));
  [~, e2] = orvel_alpha_expansion (nodePot, edgePot, edgeEnds, ones (12, 1), struct ('truncate', true));
  sums += [e1 e2];
end
assert (sums(2) < sums(1), sprintf ("truncated %g, left out %g", sums(2), sums(1)));
expect_error (@() orvel_expand_shrink (np, ep, ee, [], struct ('truncate', true)), ...
              "Orvel:Move_ExpandShrinkLoop:badOption", "argument 6 (truncate)");
% verbose: a line per sweep from the plug-in, with the energy and the time.
for loop = {@orvel_alpha_expansion, "alpha-expansion"; @orvel_expand_shrink, "expansion-shrink"}'
  [edgeEnds, n] = grid (5, 5);
  nodePot = 0.02 + rand (n, 3);
  edgePot = tables (3, rows (edgeEnds), "potts");
  % With a shift, printed and returned energies both carry it.
  text = evalc ("[~, e1, trace] = loop{1} (nodePot, edgePot, edgeEnds, ones (n, 1), struct ('verbose', true, 'shift', 100));");
  [~, e0, trace0] = loop{1} (nodePot, edgePot, edgeEnds, ones (n, 1));
  assert (e1, e0 + 100);
  assert (isequal (trace.sweeps, trace0.sweeps + 100) && isequal (trace.moves, trace0.moves + 100));
  lines = regexp (text, sprintf ('  %s sweep (\\d+): energy (\\S+) \\((\\S+) s\\)', loop{2}), "tokens");
  assert (numel (lines), numel (trace.sweeps) - 1, text);
  for k = 1:numel (lines)
    assert (str2double (lines{k}{1}), k);
    assert (str2double (lines{k}{2}), trace.sweeps(k + 1), 1e-6 * abs (trace.sweeps(k + 1)) + 1e-6);
  end
end
expect_error (@() Orvel_Move_AlphaExpansion (np, ep, ee, int32 ([1; 1]), int32 (5), false, [1 1]), ...
              "Orvel:Move_AlphaExpansion:badOption", "argument 7 (verbose)");
expect_error (@() Orvel_Move_AlphaExpansion (np, ep, ee, int32 ([1; 1]), int32 (5), int8 (1)), ...
              "Orvel:Move_AlphaExpansion:badOption", "argument 6 (truncate)");

%% The compact model: weights and shared tables, forbidden states
[edgeEnds, n] = grid (6, 6);
maxState = 4;
[a, b] = ndgrid (1:maxState, 1:maxState);
nodeEnergy = 3 * rand (n, maxState);
nodeEnergy(1:3:end, 2) = Inf;   % state 2 forbidden at every third node
w = 0.5 + rand (rows (edgeEnds), 1);
model = struct ("nodeEnergy", nodeEnergy, "edgeTables", cat (3, a != b, min (abs (a - b), 2)), ...
                "edgeTable", int32 (mod (0:rows (edgeEnds) - 1, 2) + 1)', "edgeWeight", w, ...
                "edgeEnds", edgeEnds);
% The same energies as a dense model in potentials (weight times table).
T = model.edgeTables(:, :, model.edgeTable) .* reshape (w, 1, 1, []);
for loop = {@orvel_alpha_expansion, @orvel_expand_shrink}
  [y, energy, trace] = loop{1} (model);
  assert (all (isfinite (nodeEnergy((1:n)' + n * (double (y) - 1)))), "a forbidden state was taken");
  assert (energy, energies (nodeEnergy, T, edgeEnds, double (y')), 1e-9);
  assert (all (diff ([trace.sweeps(1); trace.moves]) <= 1e-12));
end
expect_error (@() orvel_alpha_expansion (model, 2 * ones (n, 1)), "Orvel:Move_AlphaExpansion:forbiddenStart");
bad = model; bad.edgeTables(2, 1, 2) = NaN;
expect_error (@() orvel_alpha_expansion (bad), "Orvel:Move_AlphaExpansion:tableNotFinite");
bad = model; bad.edgeWeight(5) = -1;
expect_error (@() orvel_expand_shrink (bad), "Orvel:Move_ExpandShrinkLoop:badWeight");

disp ("Octave is still running: move loop tests passed");

%% Potentials from orvel_potentials and its shift: the loops report the
%% energy of the user's own energies, trace included, with the same labelling
nodeEnergy = 700 + 100 * rand (n, maxState);             % exp (-E) alone would underflow
edgeEnergy = 30 * T;
[nodePot, edgePot, shift] = orvel_potentials (nodeEnergy, edgeEnergy);
for loop = {@orvel_alpha_expansion, @orvel_expand_shrink}
  [y0, e0, t0] = loop{1} (nodePot, edgePot, edgeEnds);
  [y, energy, trace] = loop{1} (nodePot, edgePot, edgeEnds, [], struct ('shift', shift));
  assert (isequal (y, y0), "the shift changed the labelling");
  assert (energy, energies (nodeEnergy, edgeEnergy, edgeEnds, double (y')), 1e-9 * abs (energy));
  assert (isequal (trace.moves, t0.moves + shift) && isequal (trace.sweeps, t0.sweeps + shift));
end
