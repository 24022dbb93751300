function orvel_demo_table (m, results)
  % ORVEL_DEMO_TABLE  Compare decoded labellings of the demo image.
  %   ORVEL_DEMO_TABLE (M, RESULTS) prints one line per entry of the struct
  %   array RESULTS (fields name, labels, seconds): the log-potential of its
  %   labelling under the full model M (Orvel_scoreLabeling), the share of
  %   pixels that differ from M.truth, and the time it took. The true image
  %   closes the table for reference.
  fprintf ('\n%-48s %16s %12s %10s\n', 'labelling', 'log-potential', 'pixel error', 'seconds');
  for k = 1:numel (results)
    line (m, results(k).name, results(k).labels, sprintf ('%10.3f', results(k).seconds));
  end
  line (m, '(true image)', m.truth, sprintf ('%10s', '-'));
end

function line (m, name, labels, seconds)
  logPot = Orvel_scoreLabeling (int32 (labels(:)), m.nodePot, m.edgePot, m.edgeEnds);
  wrong = 100 * mean (labels(:) ~= m.truth(:));
  fprintf ('%-48s %16.3f %11.2f%% %s\n', name, logPot, wrong, seconds);
end
