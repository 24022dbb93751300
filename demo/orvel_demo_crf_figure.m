function orvel_demo_crf_figure (side, truth, noisy, thresholded, decoded, file)
  % ORVEL_DEMO_CRF_FIGURE  Held-out images of the CRF stage, one row each.
  %   ORVEL_DEMO_CRF_FIGURE (SIDE, TRUTH, NOISY, THRESHOLDED, DECODED, FILE)
  %   takes one image per row of each array (SIDE^2 pixels, column-major;
  %   TRUTH, THRESHOLDED and DECODED in states 1 and 2, NOISY the noisy
  %   input) and draws the columns truth, noisy input, thresholded at 0.5
  %   and CRF decoding, with a header over each column and each panel's
  %   pixel error below it, into the PNG FILE.
  nRows = size (truth, 1);
  headers = {'truth', 'noisy input', 'thresholded at 0.5', 'CRF decoding'};
  panelSide = 260;
  width = 4 * panelSide;
  height = nRows * (panelSide + 40) + 90;
  f = orvel_demo_figure (width, height);
  colormap (gray (256));
  for r = 1:nRows
    images = {truth(r, :) - 1, min(max(noisy(r, :), -0.5), 1.5), thresholded(r, :) - 1, decoded(r, :) - 1};
    ranges = {[0 1], [-0.5 1.5], [0 1], [0 1]};
    for c = 1:4
      bottom = height - 70 - r * (panelSide + 40);
      axes ('position', [(c - 1) / 4 + 0.02, (bottom + 30) / height, 1 / 4 - 0.04, (panelSide - 10) / height]);
      imagesc (reshape (images{c}, side, side), ranges{c});
      axis image;
      set (gca, 'xtick', [], 'ytick', []);
      if (r == 1)
        title (headers{c}, 'fontsize', 14, 'fontweight', 'bold');
      end
      if (c == 1)
        xlabel (sprintf ('held-out image %d', r), 'fontsize', 12);
      elseif (c ~= 2)
        wrong = 100 * mean (images{c}(:) ~= images{1}(:));
        xlabel (sprintf ('pixel error %.2f%%', wrong), 'fontsize', 12);
      end
    end
  end
  axes ('position', [0 (height - 40) / height 1 35 / height], 'visible', 'off');
  text (0.5, 0.5, 'CRF trained by pseudo-likelihood, decoded by loopy max-product', ...
        'horizontalalignment', 'center', 'fontsize', 16, 'fontweight', 'bold');
  xlim ([0 1]);  ylim ([0 1]);
  orvel_demo_print (f, file);
end
