% The decoders on several threads in the real host: the same bits as on one
% thread for every ORVEL_NUM_THREADS, read at each call, and the plug-ins
% unloaded (clear mex, clear all) and loaded again between threaded calls.
function test_decoders_threads ()
  before = getenv ("ORVEL_NUM_THREADS");
  restore = onCleanup (@() setenv ("ORVEL_NUM_THREADS", before));
  % A grid big enough for the decoders to start their threads.
  side = 160; maxState = 5; nNodes = side * side;
  r = (1:nNodes)';
  down = r(mod (r, side) ~= 0);
  right = r(r <= nNodes - side);
  edgeEnds = int32 ([down down + 1; right right + side]);
  nEdges = size (edgeEnds, 1);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  rand ("seed", 5);
  nodePot = rand (nNodes, maxState) + 0.01;
  edgePot = rand (maxState, maxState, nEdges) + 0.01;
  nStates = int32 (maxState * ones (nNodes, 1));
  w = (nNodes - 1) / nEdges * ones (nEdges, 1);
  % The energy-domain decoders on the same grid, 16 labels, one truncated
  % linear table shared by every edge.
  [a, b] = ndgrid (1:16);
  nodeEnergy = round (20 * rand (nNodes, 16));
  table = 4 * min (abs (a - b), 3);
  weight = 1 + (rand (nEdges, 1) < 0.3);
  energy = {nodeEnergy, table, ones(nEdges, 1, "int32"), weight, edgeEnds, ...
            int32(16 * ones (nNodes, 1)), V, E, int32(8)};
  decode = @(k) call_decoder (k, nodePot, edgePot, edgeEnds, nStates, V, E, w, energy);

  setenv ("ORVEL_NUM_THREADS", "1");
  want = {decode(1), decode(2), decode(3), decode(4)};
  for round = 1:3
    for threads = {"2", "3", "8"}
      setenv ("ORVEL_NUM_THREADS", threads{1});
      for k = 1:4
        got = decode (k);
        assert (isequal (got, want{k}), ...
                sprintf ("decoder %d on %s threads differs from one thread", k, threads{1}));
      end
      % Unloaded and loaded again with no thread of the last call left
      % (clear all in the base workspace: here it would clear this
      % function's variables too).
      if (mod (round, 2))
        clear mex;
      else
        evalin ("base", "clear all");
      end
    end
  end
  % setenv in the running session takes effect at the next call.
  setenv ("ORVEL_NUM_THREADS", "4");
  assert (isequal (decode (1), want{1}));
  assert (isequal (decode (3), want{3}));
  printf ("same beliefs, labellings, energies and bounds on 1, 2, 3, 4 and 8 threads, across unloads\n");
end

function out = call_decoder (k, nodePot, edgePot, edgeEnds, nStates, V, E, w, energy)
  if (k == 3)
    [y, value, bound, trace] = Orvel_MinSum_TreeWeighted (energy{:}, 0);
    out = {y, value, bound, trace};
    return;
  elseif (k == 4)
    [y, value, trace] = Orvel_MinSum_Loopy (energy{:}, 0);
    out = {y, value, trace};
    return;
  end
  if (k == 1)
    [bel, sweeps, converged] = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, ...
                                                    int32 (10));
  else
    [bel, sweeps, converged] = Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, ...
                                                           V, E, int32 (10), w);
  end
  out = {bel, sweeps, converged};
end
