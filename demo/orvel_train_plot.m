function img = orvel_train_plot (values, file)
  % ORVEL_TRAIN_PLOT  Draw a falling curve into an image and write it.
  %   IMG = ORVEL_TRAIN_PLOT (VALUES, FILE) draws VALUES against their index
  %   on a white 320 x 480 canvas with axes and horizontal grid lines (top:
  %   the largest value, bottom: the smallest), without a plot backend, and
  %   writes it to FILE when given.
  H = 320;  W = 480;  margin = 30;
  img = 255 * ones (H, W, 3, 'uint8');
  img(margin:H-margin, margin:W-margin, :) = 250;
  for k = 0:4
    img(margin + round (k * (H - 2*margin) / 4), margin:W-margin, :) = 215;
  end
  img(H-margin, margin:W-margin, :) = 0;
  img(margin:H-margin, margin, :) = 0;
  n = numel (values);
  lo = min (values);  hi = max (values);
  if (hi == lo), hi = lo + 1; end
  px = @(k) margin + (k - 1) / max (n - 1, 1) * (W - 2*margin);
  py = @(v) H - margin - (v - lo) / (hi - lo) * (H - 2*margin);
  colour = uint8 ([200 30 30]);
  for k = 1:max (n - 1, 1)
    k2 = min (k + 1, n);
    steps = linspace (0, 1, 200);
    xs = round (px (k) + steps * (px (k2) - px (k)));
    ys = round (py (values(k)) + steps * (py (values(k2)) - py (values(k))));
    for d = -1:1   % three pixels thick
      idx = sub2ind ([H W], min (max (ys + d, 1), H), xs);
      for ch = 1:3
        plane = img(:, :, ch);
        plane(idx) = colour(ch);
        img(:, :, ch) = plane;
      end
    end
  end
  for k = 1:n      % a dot per iteration
    r = round (py (values(k)));  c = round (px (k));
    img(max (r-2, 1):min (r+2, H), max (c-2, 1):min (c+2, W), 1) = 120;
    img(max (r-2, 1):min (r+2, H), max (c-2, 1):min (c+2, W), 2:3) = 0;
  end
  if (nargin > 1)
    imwrite (img, file);
  end
end
