% Orvel_MaxMarg_TreeWeighted in the real host.
f = @Orvel_MaxMarg_TreeWeighted;
edgeEnds = int32 ([1 2; 2 3; 1 3; 3 3; 4 2]);   % a triangle, a self-loop, a pendant node
nStates = int32 ([2; 3; 3; 1; 2]);               % node 5 has no edges
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (5));
rand ('seed', 3);
nodePot = rand (5, 3);
edgePot = rand (3, 3, 5);
w = [0.5; 0.7; 1.5; 0.5; 1];

bel = f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (30), w);
assert (size (bel), [5 3]);
for n = 1:5
  assert (sum (bel(n, 1:nStates(n))), 1, 1e-12);
  assert (all (bel(n, nStates(n)+1:end) == 0));   % beyond a node's states: exactly 0
end
assert (bel(5, 1:2), nodePot(5, 1:2) / sum (nodePot(5, 1:2)), 1e-15);   % no edges
% No sweeps: normalised potentials.
bel0 = f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (0), w);
for n = 1:5
  assert (bel0(n, 1:nStates(n)), nodePot(n, 1:nStates(n)) / sum (nodePot(n, 1:nStates(n))), 1e-14);
end

% Every weight 1 is the loopy decoder, exactly.
ones5 = ones (5, 1);
assert (isequal (f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (30), ones5), ...
                 Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (30))));

% A single edge with weight 1 is exact: the normalised max-marginals.
np = [0.2 0.8; 0.6 0.4]; ep = [3 1; 1 2];
[V1, E1] = Orvel_buildIncidence (int32 ([1 2]), int32 (2));
b1 = f (np, ep, int32 ([1 2]), int32 ([2 2]), V1, E1, int32 (10), 1);
joint = (np(1, :)' * np(2, :)) .* ep;
assert (b1(1, :), max (joint, [], 2)' / sum (max (joint, [], 2)), 1e-14);
assert (b1(2, :), max (joint, [], 1) / sum (max (joint, [], 1)), 1e-14);

% The class check: first and last tested position, one fixed message.
msg = "edgeEnds, nStates, V, E, maxIter must be int32";
expect_error (@() f (nodePot, edgePot, double (edgeEnds), nStates, V, E, int32 (3), w), msg);
expect_error (@() f (nodePot, edgePot, edgeEnds, nStates, V, E, 3, w), msg);
% edgeWeights is not part of it.
expect_error (@() f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (3), int32 (w)), ...
              "Orvel:MaxMarg_TreeWeighted:notRealDouble");

% Counts and validation.
id = @(m) ["Orvel:MaxMarg_TreeWeighted:" m];
expect_error (@() f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (3)), id ("tooFewArguments"));
try
  [a, b, c, d] = f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (3), w);
  error ("four outputs were accepted");
catch err
  assert (err.identifier, id ("tooManyOutputs"));
end
cases = {
  {edgePot(:, :, 1:4), edgeEnds, nStates, V, E, int32(3), w},       "tooFewElements"
  {edgePot, int32([1 2; 2 3; 1 3; 3 3; 4 6]), nStates, V, E, int32(3), w}, "nodeOutOfRange"
  {edgePot, edgeEnds, int32([2; 3; 4; 1; 2]), V, E, int32(3), w},   "stateCountOutOfRange"
  {edgePot, edgeEnds, nStates(1:4), V, E, int32(3), w},             "tooFewElements"
  {edgePot, edgeEnds, nStates, V, E([2 1 3:end]), int32(3), w},     "notIncidence"
  {edgePot, edgeEnds, nStates, V, E, int32([]), w},                 "emptyArgument"
  {edgePot, edgeEnds, nStates, V, E, int32(3), w(1:4)},             "tooFewElements"
  {edgePot, edgeEnds, nStates, V, E, int32(3), [w(1:4); 0]},        "notPositive"
  {edgePot, edgeEnds, nStates, V, E, int32(3), [w(1:4); -1]},       "notPositive"
  {edgePot, edgeEnds, nStates, V, E, int32(3), [NaN; w(2:5)]},      "notPositive"
  {complex(edgePot), edgeEnds, nStates, V, E, int32(3), w},         "notRealDouble"
};
for k = 1:rows (cases)
  a = cases{k, 1};
  expect_error (@() f (nodePot, a{:}), id (cases{k, 2}));
end
try
  f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (3), [w(1:2); NaN; w(4:5)]);
  error ("a NaN weight was accepted");
catch err
  assert (! isempty (strfind (err.message, "argument 8 (edgeWeights): entry 3 is nan; each must be greater than 0")));
end

% Sweeps run and convergence: a run cut off by maxIter did not converge; the
% run to convergence reports the sweep after which a longer limit changes
% nothing; one output gives the same bits as three.
[bel, sweeps, converged] = f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (2000), w);
assert ({class(sweeps), converged}, {"int32", 1});
assert (sweeps > 2 && sweeps < 2000);
assert (isequal (f (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (2000), w), bel));
[same, s, c] = f (nodePot, edgePot, edgeEnds, nStates, V, E, sweeps, w);
assert (isequal ({same, s, c}, {bel, sweeps, 1}));
[early, s, c] = f (nodePot, edgePot, edgeEnds, nStates, V, E, sweeps - 1, w);
assert (isequal ({s, c}, {sweeps - 1, 0}));
assert (! isequal (early, bel));

disp ("Octave is still running: tree-reweighted decoder tests passed");
