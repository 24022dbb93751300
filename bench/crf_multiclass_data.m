function data = crf_multiclass_data (nImages, side, nLabels, noise, seed)
  % CRF_MULTICLASS_DATA  A generated multi-class image CRF set for the training benchmark.
  %   DATA = CRF_MULTICLASS_DATA (NIMAGES, SIDE, NLABELS, NOISE, SEED): each
  %   SIDE x SIDE image is split into the cells of a few random sites (the
  %   nearest site's label, labels 1..NLABELS), observed through one noisy
  %   channel per label (1 where the pixel has that label, 0 elsewhere, plus
  %   Gaussian noise of standard deviation NOISE). The conditional model of
  %   the 4-connected grid, in the layout of orvel_crf_data:
  %     node features  [1, channel 1 .. channel NLABELS]
  %     edge features  [1, exp(-|channels_a - channels_b|^2 / 2)]
  %     parameters     one per (state, node feature), then the agreement and
  %                    the contrast-scaled agreement (Potts-like edges)
  %   The draws come from rand and randn seeded with SEED; the session's
  %   random states are put back afterwards.
  saved = {rand('state'), randn('state')};
  restore = onCleanup (@() restore_states (saved));
  rand ('state', seed);
  randn ('state', seed);
  N = side^2;
  [c, r] = meshgrid (1:side, 1:side);
  truth = zeros (nImages, N);
  noisy = zeros (nImages, nLabels, N);
  for k = 1:nImages
    nSites = 3 * nLabels;
    u = rand (3 * nSites, 1);
    sr = 1 + (side - 1) * u(1:nSites);
    sc = 1 + (side - 1) * u(nSites + 1:2 * nSites);
    label = 1 + floor (nLabels * u(2 * nSites + 1:end) * (1 - eps));
    dist = bsxfun (@minus, r(:), sr').^2 + bsxfun (@minus, c(:), sc').^2;
    [~, nearest] = min (dist, [], 2);
    truth(k, :) = label(nearest);
    channels = bsxfun (@eq, (1:nLabels)', truth(k, :)) + noise * randn (nLabels, N);
    noisy(k, :, :) = reshape (channels, 1, nLabels, N);
  end
  edgeEnds = orvel_grid_edges (side, side);
  M = size (edgeEnds, 1);
  a = double (edgeEnds(:, 1));  b = double (edgeEnds(:, 2));
  nF = 1 + nLabels;
  data.nodeFeatures = cat (2, ones (nImages, 1, N), noisy);
  contrast = exp (-squeeze (sum ((noisy(:, :, a) - noisy(:, :, b)).^2, 2)) / 2);
  contrast = reshape (contrast, nImages, 1, M);
  data.edgeFeatures = cat (2, ones (nImages, 1, M), contrast);
  nodeMap = zeros (N, nLabels, nF, 'int32');
  for s = 1:nLabels
    for f = 1:nF
      nodeMap(:, s, f) = (s - 1) * nF + f;
    end
  end
  edgeMap = zeros (nLabels, nLabels, M, 2, 'int32');
  for s = 1:nLabels
    edgeMap(s, s, :, 1) = nLabels * nF + 1;
    edgeMap(s, s, :, 2) = nLabels * nF + 2;
  end
  data.nodeMap = nodeMap;
  data.edgeMap = edgeMap;
  data.nParams = nLabels * nF + 2;
  data.nStates = repmat (int32 (nLabels), N, 1);
  data.edgeEnds = edgeEnds;
  [data.V, data.E] = Orvel_buildIncidence (edgeEnds, int32 (N));
  data.Y = int32 (truth);
  data.truth = truth;
  data.side = side;
end

function restore_states (saved)
  rand ('state', saved{1});
  randn ('state', saved{2});
end
