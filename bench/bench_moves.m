function results = bench_moves (sizes, levels, repeats)
  % BENCH_MOVES  The shipped alpha-expansion loop against the straightforward
  %   one, side by side, on noisy Potts images (demo/orvel_demo_image.m).
  %   RESULTS = BENCH_MOVES (SIZES, LEVELS, REPEATS), defaults [128 256],
  %   [4 8] and 3: for each image side and label count, the best of REPEATS
  %   decodes per loop, the speed-up, and both final energies, which must
  %   agree (the two loops solve the same cuts).
  %
  %   Run from the repository root, after the build:
  %     octave-cli --eval "addpath('build/toolbox','demo','bench'); bench_moves"
  %
  %   The straightforward loop takes -log of each move's potentials, builds
  %   the s-t graph in Octave, hands it to orvel_maxflow and recomputes the
  %   energy of each candidate; the shipped one makes no energy table of the
  %   whole model, turns each move's edge table into energies in place, lets
  %   orvel_move_cut build the graph from the folded weights in C++ and sum
  %   the move's energy change, and skips moves that cannot succeed. Both
  %   pay for the same Orvel_Move_Expand call and the same max-flow per
  %   move; the cuts columns count the minimum cuts each loop solved.
  if (nargin < 1), sizes = [128 256]; end
  if (nargin < 2), levels = [4 8]; end
  if (nargin < 3), repeats = 3; end
  results = struct ('side', {}, 'labels', {}, 'plain', {}, 'shipped', {}, 'speedup', {}, ...
                    'plainEnergy', {}, 'shippedEnergy', {}, 'plainMoves', {}, 'shippedMoves', {});
  fprintf ('%-9s %6s %12s %12s %8s %18s %11s %12s\n', 'image', 'labels', 'plain (s)', 'shipped (s)', ...
           'speed-up', 'final energy', 'plain cuts', 'shipped cuts');
  for side = sizes
    for K = levels
      m = orvel_demo_image (side, side, K, 0.35, 1);
      [~, y0] = max (m.nodePot, [], 2);
      tPlain = Inf; tShipped = Inf;
      for r = 1:repeats
        tic; [yP, eP, nP] = plain_alpha_expansion (m.nodePot, m.edgePot, m.edgeEnds, y0); tPlain = min (tPlain, toc);
        tic; [yS, eS, trace] = orvel_alpha_expansion (m.nodePot, m.edgePot, m.edgeEnds, y0); tShipped = min (tShipped, toc);
      end
      if (eP != eS || ! isequal (int32 (yP), yS))
        error ('the two loops disagree on %dx%d, %d labels: %.17g vs %.17g', side, side, K, eP, eS);
      end
      results(end + 1) = struct ('side', side, 'labels', K, 'plain', tPlain, 'shipped', tShipped, ...
                                 'speedup', tPlain / tShipped, 'plainEnergy', eP, 'shippedEnergy', eS, ...
                                 'plainMoves', nP, 'shippedMoves', numel (trace.moves));
      fprintf ('%4dx%-4d %6d %12.3f %12.3f %7.2fx %18.6f %11d %12d\n', side, side, K, tPlain, tShipped, ...
               tPlain / tShipped, eS, nP, numel (trace.moves));
    end
  end
end

function [y, energy, nMoves] = plain_alpha_expansion (nodePot, edgePot, edgeEnds, y)
  % The straightforward loop: every move in potential form, -log per move,
  % the s-t graph built in Octave, the energy of each candidate recomputed,
  % full sweeps until one lowers nothing. nMoves counts the cuts solved.
  [nNodes, K] = size (nodePot);
  nEdges = rows (edgeEnds);
  y = int32 (y(:));
  swap = int32 (1:nNodes)';
  i1 = edgeEnds(:, 1); i2 = edgeEnds(:, 2);
  energy = plain_energy (nodePot, edgePot, edgeEnds, y);
  improved = true;
  nMoves = 0;
  while (improved)
    improved = false;
    for s = 1:K
      [mnP, meP] = Orvel_Move_Expand (nodePot, edgePot, edgeEnds, int32 (s - 1), y, swap);
      mn = -log (mnP);
      me = -log (meP);
      mn = Orvel_Move_CutWeights (mn, me, edgeEnds);
      me = reshape (me, 4, nEdges);
      w = ((me(3, :) + me(2, :)) - me(1, :)) - me(4, :);
      gain = mn(:, 2) - mn(:, 1);
      terminal = [max(gain, 0), max(-gain, 0)];
      keep = (w > 0)' & i1 != i2;
      edgeCaps = [w(keep)', zeros(nnz (keep), 1)];
      side = orvel_maxflow (terminal, edgeEnds(keep, :), edgeCaps);
      nMoves = nMoves + 1;
      take = side == 1 & y != s;
      if (any (take))
        candidate = y;
        candidate(take) = s;
        e = plain_energy (nodePot, edgePot, edgeEnds, candidate);
        if (e < energy)
          y = candidate;
          energy = e;
          improved = true;
        end
      end
    end
  end
end

function energy = plain_energy (nodePot, edgePot, edgeEnds, y)
  % orvel_labeling_energy with -log taken on the entries it reads.
  [nNodes, K] = size (nodePot);
  y = double (y);
  at = y(edgeEnds(:, 1)) + K * (y(edgeEnds(:, 2)) - 1) + K * K * (0:rows (edgeEnds) - 1)';
  energy = sum (-log (nodePot((1:nNodes)' + nNodes * (y - 1)))) + sum (-log (edgePot(at)));
end
