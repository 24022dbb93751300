function results = bench_moves (sizes, levels, rounds)
  % BENCH_MOVES  The compiled alpha-expansion loop against the m-code loop and
  %   a plain C++ loop, side by side in one process.
  %   RESULTS = BENCH_MOVES (SIZES, LEVELS, ROUNDS), defaults [128 256],
  %   [4 8 16] and 5: noisy Potts images (demo/orvel_demo_image.m) of each
  %   side and label count, then a 384x288 truncated-linear model with 16
  %   labels (given in potentials and as the compact energy model). Each round
  %   runs every loop once on the same model and start; the table gives the
  %   median time per loop and, per ratio, the median and the range over the
  %   rounds. All loops must reach the same labelling and energy.
  %
  %   Run from the repository root, after the build:
  %     octave-cli --eval "addpath('build/toolbox','build/bench','demo','bench'); bench_moves"
  %
  %   m-code    orvel_alpha_expansion_mcode (the tests' reference loop, put
  %             on the path from tests/octave/reference): one plug-in call per step of a
  %             move (Orvel_Move_Expand, orvel_energies, Orvel_Move_CutWeights,
  %             Orvel_Move_Cut), a fresh s-t graph per move.
  %   plain C++ bench_plain_expansion: the same kernels and move sequence in
  %             one call, written plainly: fresh graph and move tables per
  %             move, -log of every entry read.
  %   compiled  orvel_alpha_expansion (Orvel_Move_AlphaExpansion): one graph
  %             for the call, energies of the entries looked up, no
  %             allocation per move; "compact" the same on the compact model.
  addpath (fullfile (fileparts (mfilename ('fullpath')), '..', 'tests', 'octave', 'reference'));
  if (nargin < 1), sizes = [128 256]; end
  if (nargin < 2), levels = [4 8 16]; end
  if (nargin < 3), rounds = 5; end
  models = {};
  for side = sizes
    for K = levels
      m = orvel_demo_image (side, side, K, 0.35, 1);
      models{end + 1} = struct ('name', sprintf ('%dx%d Potts', side, side), 'K', K, ...
                                'nodePot', m.nodePot, 'edgePot', m.edgePot, 'edgeEnds', m.edgeEnds);
    end
  end
  models{end + 1} = truncated_linear (288, 384, 16);

  fprintf ('%-22s %3s %9s %9s %9s %9s %6s %18s %18s\n', 'model', 'K', 'm-code', 'plain', ...
           'compiled', 'compact', 'cuts', 'vs m-code', 'vs plain C++');
  results = struct ('name', {}, 'K', {}, 'times', {}, 'vsMcode', {}, 'vsPlain', {}, 'cuts', {});
  for k = 1:numel (models)
    m = models{k};
    [~, y0] = max (m.nodePot, [], 2);
    y0 = int32 (y0);
    compact = struct ('nodeEnergy', -log (m.nodePot), 'edgeTables', -log (m.edgePot(:, :, 1)), ...
                      'edgeTable', ones (size (m.edgeEnds, 1), 1, 'int32'), ...
                      'edgeWeight', ones (size (m.edgeEnds, 1), 1), 'edgeEnds', m.edgeEnds);
    loops = {@() orvel_alpha_expansion_mcode (m.nodePot, m.edgePot, m.edgeEnds, y0)
             @() bench_plain_expansion (m.nodePot, m.edgePot, m.edgeEnds, y0, int32 (100))
             @() orvel_alpha_expansion (m.nodePot, m.edgePot, m.edgeEnds, y0)
             @() orvel_alpha_expansion (compact, y0)};
    t = zeros (rounds, numel (loops));
    ys = cell (1, numel (loops));
    es = zeros (1, numel (loops));
    for r = 1:rounds
      for j = 1:numel (loops)
        tic;
        [ys{j}, es(j), extra] = loops{j} ();
        t(r, j) = toc;
        if (j == 1), cuts = numel (extra.moves); end
      end
      for j = 2:numel (loops)
        if (~isequal (ys{j}, ys{1}) || es(j) ~= es(1))
          error ('bench_moves: loop %d disagrees with the m-code loop on %s, K = %d: %.17g vs %.17g', ...
                 j, m.name, m.K, es(j), es(1));
        end
      end
    end
    vsMcode = t(:, 1) ./ t(:, 3);
    vsPlain = t(:, 2) ./ t(:, 3);
    med = median (t, 1);
    fprintf ('%-22s %3d %8.3fs %8.3fs %8.3fs %8.3fs %6d %5.2fx (%4.2f-%4.2f) %5.2fx (%4.2f-%4.2f)\n', ...
             m.name, m.K, med, cuts, median (vsMcode), min (vsMcode), max (vsMcode), ...
             median (vsPlain), min (vsPlain), max (vsPlain));
    results(end + 1) = struct ('name', m.name, 'K', m.K, 'times', t, 'vsMcode', vsMcode, ...
                               'vsPlain', vsPlain, 'cuts', cuts);
  end
end

function m = truncated_linear (rows, cols, K)
  % A stereo-sized model: the demo image's Gaussian data term over K levels
  % and the truncated-linear smoothness exp(-lambda min(|a - b|, 2)).
  d = orvel_demo_image (rows, cols, K, 0.35, 2);
  [a, b] = ndgrid (1:K, 1:K);
  table = exp (-0.6 * min (abs (a - b), 2));
  m = struct ('name', sprintf ('%dx%d trunc. linear', cols, rows), 'K', K, 'nodePot', d.nodePot, ...
              'edgePot', repmat (table, [1, 1, size(d.edgeEnds, 1)]), 'edgeEnds', d.edgeEnds);
end
