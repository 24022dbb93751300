function orvel_demo_panels (m, results, file, heading, observed)
  % ORVEL_DEMO_PANELS  One figure for a stage of the demo: truth, noisy input
  %   and each decoder's labelling, every panel titled.
  %   ORVEL_DEMO_PANELS (M, RESULTS, FILE, HEADING) draws the true image and
  %   the noisy input of the demo model M (orvel_demo_image), then one panel
  %   per entry of the struct array RESULTS (fields name, labels) with the
  %   energy of its labelling under M (orvel_demo_energy, lower is better)
  %   and its pixel error in the title, under the figure title HEADING, and
  %   writes the PNG FILE.
  %   ORVEL_DEMO_PANELS (..., OBSERVED) marks the pixels of the logical
  %   rows x cols mask OBSERVED: the input panel shows them in colour (their
  %   true level) over the dimmed noisy image.
  if (nargin < 5)
    observed = [];
  end
  nLevels = numel (m.levels);
  nPanels = 2 + numel (results);
  side = 400;
  height = side + 150;
  f = orvel_demo_figure (side * nPanels, height);
  colormap (gray (256));
  panel = @(k) axes ('position', [(k - 1) / nPanels + 0.015, 70 / height, 1 / nPanels - 0.03, (side - 20) / height]);

  panel (1);
  image_panel (m.truth, [1 nLevels]);
  caption ('truth', sprintf ('levels black 1 ... white %d, energy %.1f', nLevels, energy (m, m.truth)));

  panel (2);
  if (isempty (observed))
    image_panel (m.noisy, [0 1]);
    caption ('noisy input', sprintf ('nearest level per pixel: error %.2f%%', nearest_error (m)));
  else
    grey = 0.35 + 0.3 * min (max (m.noisy, 0), 1);
    level = (m.truth - 1) / (nLevels - 1);
    marked = cat (3, grey, grey, grey);
    red = marked(:, :, 1);  green = marked(:, :, 2);  blue = marked(:, :, 3);
    red(observed) = 1;  green(observed) = level(observed);  blue(observed) = 0;
    image (cat (3, red, green, blue));
    axis image;
    caption ('noisy input, observed pixels marked', ...
             sprintf ('%d of %d observed (true level: red 1 ... yellow %d)', ...
                      nnz (observed), numel (observed), nLevels));
  end

  for k = 1:numel (results)
    panel (2 + k);
    labels = results(k).labels;
    image_panel (labels, [1 nLevels]);
    caption (results(k).name, sprintf ('energy %.1f, pixel error %.2f%%', energy (m, labels), ...
                                       100 * mean (labels(:) ~= m.truth(:))));
  end
  axes ('position', [0 (height - 45) / height 1 40 / height], 'visible', 'off');
  text (0.5, 0.5, heading, 'horizontalalignment', 'center', 'fontsize', 16, 'fontweight', 'bold');
  xlim ([0 1]);  ylim ([0 1]);
  orvel_demo_print (f, file);
end

function image_panel (values, range)
  imagesc (values, range);
  axis image;
end

% The name above a panel, its figures below (one line each: the gnuplot
% toolkit draws no two-line titles).
function caption (name, details)
  title (name, 'fontsize', 14, 'fontweight', 'bold');
  xlabel (details, 'fontsize', 12);
  set (gca, 'xtick', [], 'ytick', []);
end

function e = energy (m, labels)
  e = orvel_demo_energy (m, labels);
end

function percent = nearest_error (m)
  [~, nearest] = max (m.nodePot, [], 2);
  percent = 100 * mean (nearest ~= m.truth(:));
end
