function t = decoder_call_cost (calls)
  % DECODER_CALL_COST  What one decoder call costs from Octave on a 3x3 grid.
  %   T = DECODER_CALL_COST (CALLS), default 20000 calls per line: the median
  %   over 5 batches of the time per call, in microseconds, of
  %     - an Octave builtin (zeros (1)), the floor of any call;
  %     - Orvel_buildIncidence of the grid, the floor of a plug-in call;
  %     - each decoder with maxIter 0: argument checks, output, scratch and
  %       beliefs, no sweep;
  %     - each decoder with maxIter 50: the whole decode (the grid converges
  %       in a few sweeps).
  %   The difference between the maxIter 0 lines and the plug-in floor is what
  %   the decoders' checks, output and scratch add. Run from the repository
  %   root after the build:
  %     octave-cli --eval "addpath('build/toolbox','demo','bench'); decoder_call_cost"
  if (nargin < 1), calls = 20000; end
  rand ('seed', 5);
  edgeEnds = orvel_grid_edges (3, 3);
  nEdges = rows (edgeEnds);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (9));
  nodePot = rand (9, 3);
  edgePot = rand (3, 3, nEdges);
  nStates = int32 (3 * ones (9, 1));
  w = 0.5 * ones (nEdges, 1);
  lines = {
    'zeros (1)', @() zeros (1)
    'Orvel_buildIncidence', @() Orvel_buildIncidence (edgeEnds, int32 (9))
    'Orvel_MaxMarg_Loopy, maxIter 0', ...
      @() Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (0))
    'Orvel_MaxMarg_Loopy, maxIter 50', ...
      @() Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (50))
    'Orvel_MaxMarg_TreeWeighted, maxIter 0', ...
      @() Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (0), w)
    'Orvel_MaxMarg_TreeWeighted, maxIter 50', ...
      @() Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (50), w)
  };
  t = zeros (rows (lines), 1);
  fprintf ('3x3 grid, 3 states, 12 edges: microseconds per call (median of 5 x %d calls)\n', calls);
  for k = 1:rows (lines)
    f = lines{k, 2};
    batch = zeros (5, 1);
    for b = 1:5
      tic ();
      for c = 1:calls
        f ();
      end
      batch(b) = toc () / calls * 1e6;
    end
    t(k) = median (batch);
    fprintf ('  %-42s %8.2f\n', lines{k, 1}, t(k));
  end
end
