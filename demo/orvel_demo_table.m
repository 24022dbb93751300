function orvel_demo_table (m, results)
  % ORVEL_DEMO_TABLE  Compare decoded labellings of the demo image.
  %   ORVEL_DEMO_TABLE (M, RESULTS) prints one line per entry of the struct
  %   array RESULTS (fields name, labels, seconds): the energy of its
  %   labelling under the full model M (orvel_demo_energy, the energy every
  %   stage prints; lower is better), the share of
  %   pixels that differ from M.truth, and the time it took. The true image
  %   closes the table for reference.
  fprintf ('\n%-40s %24s %12s %10s\n', 'labelling', 'energy (lower is better)', 'pixel error', ...
           'seconds');
  for k = 1:numel (results)
    line (m, results(k).name, results(k).labels, sprintf ('%10.3f', results(k).seconds));
  end
  line (m, '(true image)', m.truth, sprintf ('%10s', '-'));
end

function line (m, name, labels, seconds)
  wrong = 100 * mean (labels(:) ~= m.truth(:));
  fprintf ('%-40s %24.3f %11.2f%% %s\n', name, orvel_demo_energy (m, labels), wrong, seconds);
end
