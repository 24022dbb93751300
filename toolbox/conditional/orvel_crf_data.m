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
  %   Generated, never downloaded: the same SEED gives the same data, drawn
  %   from a generator of its own, and the session's rand and randn streams
  %   are left as they were. SIDE is at least 2 (a bar is the whole image
  %   below 5).
  %
  %   Example:
  %     data = orvel_crf_data (2, 8, 0.7, 1);   % two 8 x 8 images
  %     size (data.nodeFeatures)                % nImages x 2 x 64
  if (nargin < 4), seed = 1; end
  orvel_check_classes ('orvel_crf_data', 'nImages', nImages, 'numeric', 'side', side, 'numeric', ...
                       'noise', noise, 'numeric', 'seed', seed, 'numeric');
  whole = @(x, least) isscalar (x) && x == fix (x) && x >= least;
  if (~(whole (nImages, 1) && whole (side, 2)))
    error ('Orvel:crf_data:badSize', ...
           'orvel_crf_data: NIMAGES must be a whole number >= 1 and SIDE one >= 2 (got %s and %s)', ...
           mat2str (nImages), mat2str (side));
  end
  if (~(isscalar (noise) && noise >= 0 && isfinite (noise)))
    error ('Orvel:crf_data:badNoise', 'orvel_crf_data: NOISE must be a finite scalar >= 0');
  end
  % The draws come from the seeded generator, as they always have; the
  % session's own generators are put back as they were on the way out.
  restore = keep_random_streams ();
  rand ('seed', seed);  randn ('seed', seed);
  nNodes = side^2;
  [c, r] = meshgrid (1:side, 1:side);
  truth = ones (nImages, nNodes);
  for k = 1:nImages
    img = false (side, side);
    for d = 1:3
      cr = side * rand ();  cc = side * rand ();  rad = side * (0.12 + 0.15 * rand ());
      img = img | ((r - cr).^2 + (c - cc).^2 < rad^2);
    end
    % A bar 4 pixels wide (the whole image below 5 pixels a side).
    if (rand () < 0.5)
      row = bar_start (side);
      img(row:min (row+3, side), :) = true;
    else
      col = bar_start (side);
      img(:, col:min (col+3, side)) = true;
    end
    truth(k, :) = 1 + img(:)';
  end
  noisy = (truth - 1) + noise * randn (nImages, nNodes);

  edgeEnds = orvel_grid_edges (side, side);
  nEdges = size (edgeEnds, 1);
  a = double (edgeEnds(:, 1));  b = double (edgeEnds(:, 2));
  data.nodeFeatures = cat (2, ones (nImages, 1, nNodes), reshape (noisy, nImages, 1, nNodes));
  contrast = exp (-abs (noisy(:, a) - noisy(:, b)));
  data.edgeFeatures = cat (2, ones (nImages, 1, nEdges), reshape (contrast, nImages, 1, nEdges));
  nodeMap = zeros (nNodes, 2, 2, 'int32');
  nodeMap(:, 2, 1) = 1;
  nodeMap(:, 2, 2) = 2;
  edgeMap = zeros (2, 2, nEdges, 2, 'int32');
  edgeMap(1, 1, :, 1) = 3;  edgeMap(2, 2, :, 1) = 3;
  edgeMap(1, 1, :, 2) = 4;  edgeMap(2, 2, :, 2) = 4;
  data.nodeMap = nodeMap;
  data.edgeMap = edgeMap;
  data.nParams = 4;
  data.nStates = repmat (int32 (2), nNodes, 1);
  data.edgeEnds = edgeEnds;
  [data.V, data.E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  data.Y = int32 (truth);
  data.truth = truth;
  data.noisy = noisy;
  data.side = side;
end

function first = bar_start (side)
  first = 1;
  if (side > 4)
    first = randi (side - 4);
  end
end

% An object that puts back, when it is cleared, the state of the generators
% that rand and randn draw from in this session.
function restore = keep_random_streams ()
  if (exist ('OCTAVE_VERSION', 'builtin'))
    uniform = rand ('state');
    normal = randn ('state');
    restore = onCleanup (@() put_back (uniform, normal));
  else
    stream = rng ();
    restore = onCleanup (@() rng (stream));
  end
end

function put_back (uniform, normal)
  rand ('state', uniform);
  randn ('state', normal);
end
