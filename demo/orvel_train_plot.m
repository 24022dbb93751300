function orvel_train_plot (curves, names, file)
  % ORVEL_TRAIN_PLOT  Draw training objectives per iteration and write the PNG.
  %   ORVEL_TRAIN_PLOT (CURVES, NAMES, FILE) draws each vector of the cell
  %   CURVES (the objective at the start and after each iteration, as
  %   orvel_train_lbfgs returns it) against its iteration number, with the
  %   legend NAMES (a cell of strings, one per curve), labelled axes and a
  %   title, and writes FILE. The vertical axis is logarithmic when the
  %   values span more than a factor 20 (its label says so). CURVES may be
  %   one vector and NAMES one string.
  if (~iscell (curves))
    curves = {curves};
  end
  if (ischar (names))
    names = {names};
  end
  f = orvel_demo_figure (900, 560);
  styles = {'o-', 's-', '^-', 'd-'};
  colours = [0.80 0.15 0.10; 0.10 0.35 0.75; 0.15 0.55 0.20; 0.50 0.30 0.60];
  values = [curves{:}];
  useLog = min (values) > 0 && max (values) / min (values) > 20;
  hold on;
  for k = 1:numel (curves)
    y = curves{k}(:);
    x = (0:numel (y) - 1)';
    style = styles{mod (k - 1, numel (styles)) + 1};
    plot (x, y, style, 'color', colours(mod (k - 1, size (colours, 1)) + 1, :), ...
          'linewidth', 2, 'markersize', 6);
  end
  hold off;
  label = '-log (pseudo-)likelihood + penalty';
  if (useLog)
    % Ticks at 1, 2 and 5 times the powers of ten in range, as plain numbers.
    set (gca, 'yscale', 'log');
    label = [label, ', log scale'];
    steps = kron (10 .^ (floor (log10 (min (values))):ceil (log10 (max (values)))), [1 2 5]);
    ticks = steps(steps >= min (values) / 1.2 & steps <= max (values) * 1.2);
    ylim ([min(values) / 1.2, max(values) * 1.2]);
    set (gca, 'ytick', ticks, 'yticklabel', arrayfun (@(t) sprintf ('%g', t), ticks, 'UniformOutput', false));
  end
  grid on;
  box on;
  set (gca, 'fontsize', 12, 'position', [0.12 0.13 0.84 0.78]);
  xlabel ('L-BFGS iteration', 'fontsize', 13);
  ylabel (label, 'fontsize', 13);
  title ('CRF training by L-BFGS: the objective per iteration', 'fontsize', 15, 'fontweight', 'bold');
  xlim ([0, max(cellfun (@numel, curves)) - 1]);
  legend (names, 'location', 'northeast');
  orvel_demo_print (f, file);
end
