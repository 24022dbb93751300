function orvel_demo_crf_figure (side, truth, noisy, thresholded, decodings, names, file)
  % ORVEL_DEMO_CRF_FIGURE  Held-out images of the CRF stage, one row each.
  %   ORVEL_DEMO_CRF_FIGURE (SIDE, TRUTH, NOISY, THRESHOLDED, DECODINGS, NAMES, FILE)
  %   takes one image per row of each array (SIDE^2 pixels, column-major;
  %   TRUTH, THRESHOLDED and each decoding in states 1 and 2, NOISY the noisy
  %   input) and draws the columns truth, noisy input, thresholded at 0.5
  %   and one column per decoding (DECODINGS a cell of arrays, NAMES the
  %   cell of the trained models' names, the column headers), with each
  %   panel's pixel error below it, into the PNG FILE.
  if (~iscell (decodings))
    decodings = {decodings};
  end
  if (ischar (names))
    names = {names};
  end
  nRows = size (truth, 1);
  nCols = 3 + numel (decodings);
  headers = [{'truth', 'noisy input', 'thresholded at 0.5'}, names(:)'];
  panelSide = 230;
  width = nCols * panelSide;
  height = nRows * (panelSide + 40) + 110;
  f = orvel_demo_figure (width, height);
  colormap (gray (256));
  for r = 1:nRows
    rows = cellfun (@(d) d(r, :) - 1, decodings(:)', 'UniformOutput', false);
    images = [{truth(r, :) - 1, min(max(noisy(r, :), -0.5), 1.5), thresholded(r, :) - 1}, rows];
    for c = 1:nCols
      range = [0 1];
      if (c == 2)
        range = [-0.5 1.5];
      end
      bottom = height - 90 - r * (panelSide + 40);
      axes ('position', [(c - 1) / nCols + 0.01, (bottom + 30) / height, 1 / nCols - 0.02, ...
                         (panelSide - 10) / height]);
      imagesc (reshape (images{c}, side, side), range);
      axis image;
      set (gca, 'xtick', [], 'ytick', []);
      if (r == 1)
        title (headers{c}, 'fontsize', 12, 'fontweight', 'bold');
      end
      if (c == 1)
        xlabel (sprintf ('held-out image %d', r), 'fontsize', 11);
      elseif (c ~= 2)
        wrong = 100 * mean (images{c}(:) ~= images{1}(:));
        xlabel (sprintf ('pixel error %.2f%%', wrong), 'fontsize', 11);
      end
    end
  end
  axes ('position', [0 (height - 50) / height 1 45 / height], 'visible', 'off');
  text (0.5, 0.5, 'CRF trained four ways, each decoded by loopy max-product', ...
        'horizontalalignment', 'center', 'fontsize', 16, 'fontweight', 'bold');
  xlim ([0 1]);  ylim ([0 1]);
  orvel_demo_print (f, file);
end
