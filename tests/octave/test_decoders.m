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

  % Refused input: rows of test_bad_input.m.
  check_sweep_outputs (@(maxIter) Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, ...
                                                      int32 ([2 2 2]), V, E, maxIter));
  disp ("Octave is still running: decoder tests passed");
end

% Max-marginals of a small model by enumeration, normalised per node.
function bel = brute_force (nodePot, edgePot, edgeEnds)
  [nNodes, maxState] = size (nodePot);
  bel = zeros (nNodes, maxState);
  for code = 0:maxState^nNodes - 1
    y = mod (floor (code ./ maxState .^ (0:nNodes - 1)), maxState) + 1;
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
