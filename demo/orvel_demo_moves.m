function results = orvel_demo_moves (m, outDir)
  % ORVEL_DEMO_MOVES  Decode the demo image by move-making: alpha-expansion
  %   and expansion-shrink (the compiled move loops of the toolbox's moves
  %   folder). Prints the energy after each sweep of moves, draws moves.png
  %   into OUTDIR, and returns a struct array with fields name, labels (rows x
  %   cols, 1-based states) and seconds.
  if (exist ('Orvel_Move_AlphaExpansion') ~= 3)
    error ('Orvel:demo:noMinCut', ...
           'the move loops are not built: build Orvel with libmaxflow-dev installed');
  end
  K = numel (m.levels);
  [~, start] = max (m.nodePot, [], 2);
  decoders = {'alpha-expansion', @orvel_alpha_expansion, 'expansion.png'
              'expansion-shrink', @orvel_expand_shrink, 'expand_shrink.png'};
  results = struct ('name', {}, 'labels', {}, 'seconds', {});
  for d = 1:size (decoders, 1)
    fprintf ('%s (start: each pixel''s best level):\n', decoders{d, 1});
    tic;
    % shift: the loops then report the energy of the image model itself.
    [y, energy, trace] = decoders{d, 2} (m.nodePot, m.edgePot, m.edgeEnds, start, ...
                                         struct ('verbose', true, 'shift', m.shift));
    seconds = toc;
    labels = reshape (double (y), m.rows, m.cols);
    fprintf ('  %s: energy %.3f after %d moves, %.3f s, %.2f%% of pixels match the truth\n', ...
             decoders{d, 1}, energy, numel (trace.moves), seconds, 100 * mean (labels(:) == m.truth(:)));
    results(end + 1) = struct ('name', decoders{d, 1}, 'labels', labels, 'seconds', seconds);
  end
  orvel_demo_panels (m, results, fullfile (outDir, 'moves.png'), ...
                     'Move-making decoders over minimum cuts, from each pixel''s best level');
end
