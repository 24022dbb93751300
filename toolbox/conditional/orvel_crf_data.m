function data = orvel_crf_data (nImages, side, noise, seed)
  % ORVEL_CRF_DATA  A synthetic training set for a two-state image CRF.
  %   DATA = ORVEL_CRF_DATA (NIMAGES, SIDE, NOISE, SEED) draws NIMAGES
  %   SIDE x SIDE two-level images (a few discs and bars of level 1 on 0),
  %   adds Gaussian noise of standard deviation NOISE and lays out the
  %   conditional model of the 4-connected grid, one instance per image:
  %     node features  [1, noisy pixel]           (bias, observation)
  %     edge features  [1, exp(-|x_a - x_b|)]     (agreement, contrast)
  %     parameters     1: bias of state 2, 2: pixel weight of state 2,
  %                    3: agreement, 4: contrast-scaled agreement (both on
  %                    the diagonal of every edge, tied over all edges)
  %   Fields: truth, noisy (NIMAGES x SIDE^2), nodeFeatures, edgeFeatures,
  %   nodeMap, edgeMap, nStates, edgeEnds, V, E, Y, nParams, side.
  %   Generated, never downloaded.
  %
  %   Example:
  %     data = orvel_crf_data (2, 8, 0.7, 1);   % two 8 x 8 images
  %     size (data.nodeFeatures)                % nImages x 2 x 64
  if (nargin < 4), seed = 1; end
  rand ('seed', seed);  randn ('seed', seed);
  N = side^2;
  [c, r] = meshgrid (1:side, 1:side);
  truth = ones (nImages, N);
  for k = 1:nImages
    img = false (side, side);
    for d = 1:3
      cr = side * rand ();  cc = side * rand ();  rad = side * (0.12 + 0.15 * rand ());
      img = img | ((r - cr).^2 + (c - cc).^2 < rad^2);
    end
    if (rand () < 0.5)
      row = randi (side - 4);
      img(row:row+3, :) = true;
    else
      col = randi (side - 4);
      img(:, col:col+3) = true;
    end
    truth(k, :) = 1 + img(:)';
  end
  noisy = (truth - 1) + noise * randn (nImages, N);

  edgeEnds = orvel_grid_edges (side, side);
  M = size (edgeEnds, 1);
  a = double (edgeEnds(:, 1));  b = double (edgeEnds(:, 2));
  data.nodeFeatures = cat (2, ones (nImages, 1, N), reshape (noisy, nImages, 1, N));
  contrast = exp (-abs (noisy(:, a) - noisy(:, b)));
  data.edgeFeatures = cat (2, ones (nImages, 1, M), reshape (contrast, nImages, 1, M));
  nodeMap = zeros (N, 2, 2, 'int32');
  nodeMap(:, 2, 1) = 1;
  nodeMap(:, 2, 2) = 2;
  edgeMap = zeros (2, 2, M, 2, 'int32');
  edgeMap(1, 1, :, 1) = 3;  edgeMap(2, 2, :, 1) = 3;
  edgeMap(1, 1, :, 2) = 4;  edgeMap(2, 2, :, 2) = 4;
  data.nodeMap = nodeMap;
  data.edgeMap = edgeMap;
  data.nParams = 4;
  data.nStates = repmat (int32 (2), N, 1);
  data.edgeEnds = edgeEnds;
  [data.V, data.E] = Orvel_buildIncidence (edgeEnds, int32 (N));
  data.Y = int32 (truth);
  data.truth = truth;
  data.noisy = noisy;
  data.side = side;
end
