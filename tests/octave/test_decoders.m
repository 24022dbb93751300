% Orvel_MaxMarg_Loopy in the real host.

function test_decoders ()
  %% One edge: the exact max-marginals, whatever the sweep limit.
  nodePot = [2 1 0.5; 1 3 NaN];          % node 2 has two of three states
  edgePot = zeros (3, 3);
  edgePot(1:3, 1:2) = [1 4; 2 1; 5 0.5];
  edgeEnds = int32 ([1 2]);
  nStates = int32 ([3; 2]);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (2));
  joint = nodePot(1, :)' .* edgePot(:, 1:2) .* nodePot(2, 1:2);
  first = max (joint, [], 2)';
  second = max (joint, [], 1);
  want = [first / sum(first); second / sum(second), 0];
  for maxIter = [1 2 50]
    bel = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (maxIter));
    assert (size (bel), [2 3]);
    assert (bel, want, 1e-14);
    assert (bel(2, 3), 0);                % beyond node 2's states: exactly 0
  end
  % Only the first element of maxIter counts.
  assert (Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 ([0 50])), ...
          [nodePot(1, :) / 3.5; nodePot(2, 1:2) / 4, 0], 1e-15);

  %% A chain of three after one sweep: node 3 is exact (node 2 sends to it
  %% after node 1's new message has arrived), node 1 is not yet.
  rand ("seed", 3);
  nodePot = rand (3, 2) + 0.1;
  edgePot = rand (2, 2, 2) + 0.1;
  edgeEnds = int32 ([1 2; 2 3]);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
  exact = brute_force (nodePot, edgePot, edgeEnds);
  one = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, int32 ([2 2 2]), V, E, int32 (1));
  assert (one(3, :), exact(3, :), 1e-14);
  assert (max (abs (one(1, :) - exact(1, :))) > 1e-6);
  many = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, int32 ([2 2 2]), V, E, int32 (100));
  assert (many, exact, 1e-14);

  %% No edges: normalised potentials; an empty model gives an empty result.
  bel = Orvel_MaxMarg_Loopy ([1 3; 2 2], zeros (2, 2, 0), int32 (zeros (0, 2)), int32 ([2 1]), ...
                             int32 ([1 1 1]), int32 (zeros (0, 1)), int32 (10));
  assert (bel, [0.25 0.75; 1 0]);
  bel = Orvel_MaxMarg_Loopy (zeros (0, 3), [], int32 (zeros (0, 2)), int32 ([]), int32 (1), ...
                             int32 ([]), int32 (5));
  assert (size (bel), [0 3]);

  %% The class check: first and last tested position, one fixed message.
  args = {nodePot, edgePot, edgeEnds, int32([2 2 2]), V, E, int32(5)};
  message = "edgeEnds, nStates, V, E, maxIter must be int32";
  for pos = 3:7
    bad = args;
    bad{pos} = double (bad{pos});
    expect_error (@() Orvel_MaxMarg_Loopy (bad{:}), message);
  end

  %% Validation: each fault names its argument and entry.
  loopy = "Orvel:MaxMarg_Loopy:";
  faults = {
    3, int32([1 2; 2 4]),  "nodeOutOfRange",       "argument 3 (edgeEnds): entry (2,2) is 4, outside 1..nNodes = 1..3"
    3, int32([1 2]),       "notIncidence",         "argument 5 (V): V(3) is 4, outside V(2) = 2..2*nEdges+1 = 3"
    4, int32([2 3 2]),     "stateCountOutOfRange", "argument 4 (nStates): entry 2 is 3, outside 1..maxState = 1..2"
    4, int32([2 2]),       "tooFewElements",       "argument 4 (nStates) has 2 elements; it needs nNodes = 3"
    5, int32([2 2 4 5]),   "notIncidence",         "argument 5 (V): V(1) is 2, not 1"
    6, int32([1 2 1 2]),   "notIncidence",         "argument 6 (E)"
    2, rand(2,2,1),       "tooFewElements",       "argument 2 (edgePot) has 4 elements; it needs maxState*maxState*nEdges = 8"
    7, int32([]),          "emptyArgument",        "argument 7 (maxIter) is empty"
    1, single(nodePot),    "notRealDouble",        "argument 1 (nodePot)"
    2, complex(edgePot),   "notRealDouble",        "argument 2 (edgePot)"
  };
  for k = 1:rows (faults)
    bad = args;
    bad{faults{k, 1}} = faults{k, 2};
    try
      Orvel_MaxMarg_Loopy (bad{:});
      error ("fault %d (%s) was accepted", k, faults{k, 3});
    catch err
      assert (err.identifier, [loopy faults{k, 3}]);
      assert (! isempty (strfind (err.message, faults{k, 4})), err.message);
    end
  end
  expect_error (@() Orvel_MaxMarg_Loopy (args{1:6}), [loopy "tooFewArguments"]);
  try
    [a, b, c, d] = Orvel_MaxMarg_Loopy (args{:});
    error ("four outputs were accepted");
  catch err
    assert (err.identifier, [loopy "tooManyOutputs"]);
  end
  check_sweep_outputs (@(maxIter) Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, ...
                                                      int32 ([2 2 2]), V, E, maxIter));
  disp ("Octave is still running: decoder tests passed");
end

% Max-marginals of a small model by enumeration, normalised per node.
function bel = brute_force (nodePot, edgePot, edgeEnds)
  [nNodes, S] = size (nodePot);
  bel = zeros (nNodes, S);
  for code = 0:S^nNodes - 1
    y = mod (floor (code ./ S .^ (0:nNodes - 1)), S) + 1;
    p = prod (nodePot(sub2ind (size (nodePot), 1:nNodes, y)));
    for e = 1:rows (edgeEnds)
      p *= edgePot(y(edgeEnds(e, 1)), y(edgeEnds(e, 2)), e);
    end
    for n = 1:nNodes
      bel(n, y(n)) = max (bel(n, y(n)), p);
    end
  end
  bel = bel ./ sum (bel, 2);
end

% The second and third outputs: the sweeps run and whether the stop rule was
% met. A run cut off by maxIter ran maxIter sweeps and did not converge; a
% run given as many sweeps as a long run took converges with its beliefs; the
% beliefs are the same bits with one output as with three. decode(maxIter)
% calls the decoder.
function check_sweep_outputs (decode)
  [bel, sweeps, converged] = decode (int32 (1000));
  assert (class (sweeps), "int32");
  assert (size (sweeps), [1 1]);
  assert (converged, 1);
  assert (sweeps >= 2 && sweeps < 1000);
  assert (isequal (decode (int32 (1000)), bel));
  [~, s, c] = decode (sweeps - 1);
  assert ({s, c}, {sweeps - 1, 0});
  [same, s, c] = decode (sweeps);
  assert ({s, c}, {sweeps, 1});
  assert (isequal (same, bel));
  [~, s, c] = decode (int32 (0));
  assert ({s, c}, {int32(0), 0});
end
