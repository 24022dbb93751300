function m = orvel_stereo_model (name, scale, seed)
  % ORVEL_STEREO_MODEL  A stereo-like compact energy model from generated images.
  %   M = ORVEL_STEREO_MODEL (NAME, SCALE, SEED) with NAME 'tsukuba' (384x288,
  %   16 labels, 20*min(2,|a-b|), weight 2 where the grey gradient < 8),
  %   'venus' (434x383, 20 labels, 50*min(7,(a-b)^2), weight 1) or 'teddy'
  %   (450x375, 60 labels, 10*min(1,|a-b|), weight 3 where the gradient < 10);
  %   SCALE (default 1) shrinks the image sides, not the label count.
  %
  %   The left image is a smooth random texture with noise; the disparity is
  %   a slanted background with three rectangles in front; the right image
  %   holds each left pixel moved by its disparity (nearer surfaces win),
  %   with noise, and noise where nothing lands. The data cost of pixel (x, y)
  %   at disparity d is the sampling-insensitive (Birchfield-Tomasi)
  %   dissimilarity of left (x, y) and right (x - d, y) grey levels. Pixel
  %   (x, y) is node y + rows*(x - 1); edges join 4-neighbours; one table.
  %
  %   M has the compact model (nodeEnergy, edgeTables, edgeTable, edgeWeight,
  %   edgeEnds, nStates, V, E), rows, cols, labels, left, right and truth
  %   (the generated disparity, 0-based as an image; label = disparity + 1).
  if (nargin < 2), scale = 1; end
  if (nargin < 3), seed = 1; end
  switch (name)
    case 'tsukuba', W = 384; H = 288; D = 16; quad = false; lambda = 20; cap = 2; grad = 8; boost = 2;
    case 'venus', W = 434; H = 383; D = 20; quad = true; lambda = 50; cap = 7; grad = 0; boost = 1;
    case 'teddy', W = 450; H = 375; D = 60; quad = false; lambda = 10; cap = 1; grad = 10; boost = 3;
    otherwise, error ('Orvel:stereoModel:unknown', 'unknown stereo model %s', name);
  end
  W = round (W * scale); H = round (H * scale);
  rand ('seed', seed);
  step = 6;
  coarse = 255 * rand (ceil (H / step) + 2, ceil (W / step) + 2);
  [gx, gy] = meshgrid (0:size (coarse, 2) - 1, 0:size (coarse, 1) - 1);
  [px, py] = meshgrid ((0:W - 1) / step, (0:H - 1) / step);
  left = interp2 (gx, gy, coarse, px, py, 'linear');
  left = round (min (max (left + 20 * (rand (H, W) - 0.5), 0), 255));

  truth = repmat (floor (D / 5) + floor ((D / 5) * (0:H - 1)' / H), 1, W);
  for k = 1:3
    x0 = floor (rand () * W * 0.6) + 1; y0 = floor (rand () * H * 0.6) + 1;
    truth(y0:min (H, y0 + floor (H / 3) - 1), x0:min (W, x0 + floor (W / 4) - 1)) = ...
        min (floor (D / 2) + (k - 1) * floor (D / 6), D - 1);
  end
  right = -ones (H, W);
  for d = 0:D - 1                       % nearer surfaces drawn last
    [yy, xx] = find (truth == d);
    keep = xx - d >= 1;
    right(yy(keep) + H * (xx(keep) - d - 1)) = left(yy(keep) + H * (xx(keep) - 1));
  end
  empty = right < 0;
  right(empty) = round (255 * rand (nnz (empty), 1));
  right(~empty) = min (max (right(~empty) + round (6 * (rand (nnz (~empty), 1) - 0.5)), 0), 255);

  % Birchfield-Tomasi dissimilarity for every disparity.
  nodeEnergy = zeros (H * W, D);
  shiftL = @(im, o) im(:, min (max ((1:W) + o, 1), W));
  lMin = min (min ((left + shiftL (left, -1)) / 2, (left + shiftL (left, 1)) / 2), left);
  lMax = max (max ((left + shiftL (left, -1)) / 2, (left + shiftL (left, 1)) / 2), left);
  for d = 0:D - 1
    q = max ((1:W) - d, 1);
    r = right(:, q);
    rl = (r + right(:, max (q - 1, 1))) / 2;
    rr = (r + right(:, min (q + 1, W))) / 2;
    rMin = min (min (rl, rr), r); rMax = max (max (rl, rr), r);
    lToR = max (max (0, left - rMax), rMin - left);
    rToL = max (max (0, r - lMax), lMin - r);
    nodeEnergy(:, d + 1) = reshape (min (lToR, rToL), [], 1);
  end

  [a, b] = ndgrid (1:D);
  if (quad)
    table = lambda * min ((a - b) .^ 2, cap);
  else
    table = lambda * min (abs (a - b), cap);
  end
  id = reshape (1:H * W, H, W);
  top = id(1:end - 1, :); bottom = id(2:end, :);
  west = id(:, 1:end - 1); east = id(:, 2:end);
  ends = [top(:), bottom(:); west(:), east(:)];
  gradient = abs (left(ends(:, 1)) - left(ends(:, 2)));
  weight = ones (size (ends, 1), 1);
  weight(gradient < grad) = boost;

  m.rows = H; m.cols = W; m.labels = D;
  m.nodeEnergy = nodeEnergy;
  m.edgeTables = table;
  m.edgeTable = int32 (ones (size (ends, 1), 1));
  m.edgeWeight = weight;
  m.edgeEnds = int32 (ends);
  m.nStates = int32 (D * ones (H * W, 1));
  [m.V, m.E] = Orvel_buildIncidence (m.edgeEnds, int32 (H * W));
  m.left = left; m.right = right; m.truth = truth;
end
