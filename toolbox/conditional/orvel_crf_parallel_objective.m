function [loss, grad] = orvel_crf_parallel_objective (params, data, nWorkers, chunkSize)
  % ORVEL_CRF_PARALLEL_OBJECTIVE  The training objective, chunks in worker processes.
  %   [LOSS, GRAD] = ORVEL_CRF_PARALLEL_OBJECTIVE (PARAMS, DATA) is the
  %   objective of orvel_crf_objective (the negative log pseudo-likelihood of
  %   the instances DATA.train plus DATA.lambda/2 * sum (PARAMS.^2)) with the
  %   instances evaluated in worker processes of the parallel package
  %   (parcellfun).
  %   ORVEL_CRF_PARALLEL_OBJECTIVE (PARAMS, DATA, NWORKERS, CHUNKSIZE) uses
  %   at most NWORKERS processes (default nproc) and chunks of CHUNKSIZE
  %   instances (default 8).
  %   ORVEL_CRF_PARALLEL_OBJECTIVE (PARAMS, DATA, CLUSTER, CHUNKSIZE) sends
  %   the same chunks to the servers of CLUSTER (orvel_crf_cluster), the
  %   machines of a cluster of the parallel package; see there for the
  %   set-up, authentication and what happens when a server is lost.
  %
  %   DATA.train is cut, in its order, into consecutive chunks of CHUNKSIZE
  %   instances (the last one may be shorter). Each chunk's loss and gradient
  %   start from zero and run over its instances in order; the chunks are
  %   then summed in chunk order and the penalty added. The chunks never
  %   depend on NWORKERS, so LOSS and GRAD are the same bits for any number
  %   of workers. They differ from orvel_crf_objective's, which sums every
  %   instance into one running total, by rounding only; with one chunk
  %   (CHUNKSIZE >= numel (DATA.train)) they are its bits too.
  %
  %   With NWORKERS = 1, a single chunk, or without the parallel package (as
  %   in MATLAB, which uses the parfor form below), the same chunks run in a
  %   plain loop in this process.
  %
  %   Each worker keeps its own copy of DATA's arrays between calls (memory:
  %   one data set per worker), so that a call sends only PARAMS and instance
  %   numbers; a DATA that differs in any value or class is sent again.
  %   clear orvel_crf_parallel_objective forgets this process's reference
  %   to it. A parcellfun call costs some tens of milliseconds
  %   whatever its work, so the workers pay off for objectives that take
  %   longer than that many times over (hundreds of instances of thousands
  %   of nodes), not for a handful of small images.
  %
  %   MATLAB's parfor form of the same function (the chunk results are sliced
  %   outputs; the sum stays outside the loop so that its order is fixed):
  %     chunkLoss = zeros (1, nChunks);
  %     chunkGrad = zeros (numel (params), nChunks);
  %     parfor c = 1:nChunks
  %       [chunkLoss(c), chunkGrad(:, c)] = orvel_crf_chunk_objective (params, data, data, chunks{c});
  %     end
  %   followed by the ordered sum at the end of this function. Each chunk's
  %   accumulators are made fresh inside orvel_crf_chunk_objective, never
  %   taken from outside the loop (see there why).
  %
  %   Example: two workers, chunks of one image
  %     data = orvel_crf_data (4, 8, 0.7, 1);  data.train = 1:4;  data.lambda = 1;
  %     [loss, grad] = orvel_crf_parallel_objective (zeros (data.nParams, 1), data, 2, 1)
  if (nargin < 3 || isempty (nWorkers))
    nWorkers = 1;
    if (exist ('nproc'))
      nWorkers = nproc ();
    end
  end
  if (nargin < 4 || isempty (chunkSize))
    chunkSize = 8;
  end
  cluster = [];
  if (isa (nWorkers, 'pconnections'))
    error ('Orvel:crf_parallel_objective:badCount', ...
           'orvel_crf_parallel_objective: pass a cluster of orvel_crf_cluster, not pconnect''s connections');
  elseif (isstruct (nWorkers))
    cluster = nWorkers;
    nWorkers = 1;
  end
  require_count (nWorkers, 'nWorkers');
  require_count (chunkSize, 'chunkSize');
  orvel_check_classes ('orvel_crf_parallel_objective', 'params', params, 'double', ...
                       'data', data, 'struct:nodeFeatures,edgeFeatures,nodeMap,edgeMap,nStates,edgeEnds,V,E,Y,train,lambda');

  train = data.train(:)';
  nChunks = ceil (numel (train) / chunkSize);
  chunks = cell (1, nChunks);
  for c = 1:nChunks
    chunks{c} = train((c - 1) * chunkSize + 1 : min (c * chunkSize, numel (train)));
  end

  nParams = numel (params);
  chunkLoss = zeros (1, nChunks);
  chunkGrad = zeros (nParams, nChunks);
  if (~isempty (cluster) && nChunks > 0)
    % Comparing the data set with the one the servers hold reads all of it
    % (about a fifth of a call at 1000 instances of 64x64): done here while
    % the servers work, and the call made again when it differs.
    [key, model, unchanged] = data_key (data, true);
    [chunkLoss, chunkGrad, stale] = orvel_crf_cluster (cluster, 'evaluate', key, model, params, ...
                                                       chunks, unchanged);
    if (stale)
      [key, model] = data_key (data);
      [chunkLoss, chunkGrad] = orvel_crf_cluster (cluster, 'evaluate', key, model, params, chunks);
    end
  elseif (nWorkers > 1 && nChunks > 1 && have_parcellfun ())
    [key, model] = data_key (data);
    [chunkLoss, chunkGrad] = worker_chunks (params, data, chunks, min (nWorkers, nChunks), key, model);
  else
    for c = 1:nChunks
      [chunkLoss(c), chunkGrad(:, c)] = orvel_crf_chunk_objective (params, data, data, chunks{c});
    end
  end

  loss = 0;
  grad = zeros (nParams, 1);
  for c = 1:nChunks
    loss = loss + chunkLoss(c);
    grad = grad + chunkGrad(:, c);
  end
  loss = loss + data.lambda / 2 * sum (params(:).^2);
  grad = grad + data.lambda * params(:);
end

% The arrays every chunk reads (MODEL) and a name for them (KEY) that stays
% the same while they do: worker processes and servers keep MODEL under KEY,
% so that a call sends only PARAMS and instance numbers. The clock keeps
% keys apart when this function is cleared and starts counting again while
% the workers still hold an older data set.
% DATA_KEY (DATA, true) compares only the shapes and classes of the arrays
% and returns the kept key if they match, with UNCHANGED, the arrays and
% the kept ones whose values the caller compares later; otherwise
% UNCHANGED is empty.
function [key, model, unchanged] = data_key (data, later)
  persistent keptModel keptKey nKept
  model = struct ('nodeFeatures', data.nodeFeatures, 'edgeFeatures', data.edgeFeatures, ...
                  'Y', data.Y, 'nodeMap', data.nodeMap, 'edgeMap', data.edgeMap, ...
                  'nStates', data.nStates, 'edgeEnds', data.edgeEnds, 'V', data.V, 'E', data.E);
  unchanged = [];
  if (nargin > 1 && later && ~isempty (keptKey) && same_arrays (model, keptModel, false))
    unchanged = {struct2cell(model), struct2cell(keptModel)};
  elseif (isempty (keptKey) || ~same_arrays (model, keptModel, true))
    if (isempty (nKept))
      nKept = 0;
    end
    nKept = nKept + 1;
    keptKey = [clock(), nKept];
    keptModel = model;
  end
  key = keptKey;
end

% The chunks in nWorkers worker processes. Shipping the data set with every
% call would cost more than the chunks themselves, so each worker keeps it
% (orvel_crf_worker_chunk) and a call sends only PARAMS and the chunks'
% instance numbers. The data set is sent again when its key changes, or to
% more workers than before. A worker that does not hold it (restarted, or
% one the jobs did not reach), or whose evaluation fails, reports so, and
% its chunks are evaluated here: the same function on the same instances
% gives the same bits, or raises the plug-in's error.
% clear orvel_crf_parallel_objective forgets the kept data set here.
function [chunkLoss, chunkGrad] = worker_chunks (params, data, chunks, nWorkers, key, model)
  persistent sentKey keptWorkers
  if (isempty (sentKey) || nWorkers > keptWorkers || ~isequal (key, sentKey))
    % One job per worker: parcellfun hands them out to idle workers, one each.
    sentKey = key;
    keptWorkers = nWorkers;
    parcellfun (nWorkers, @(w) orvel_crf_worker_chunk (key, model), num2cell (1:nWorkers), ...
                'UniformOutput', false, 'VerboseLevel', 0);
  end
  % A job per few chunks rather than per chunk: every job costs the parcellfun
  % loop about a millisecond. Which chunks share a job changes no bits.
  nChunks = numel (chunks);
  nJobs = min (nChunks, 2 * nWorkers);
  first = round ((0:nJobs) * nChunks / nJobs);
  jobs = cell (1, nJobs);
  for j = 1:nJobs
    jobs{j} = chunks(first(j) + 1 : first(j + 1));
  end
  [lossCells, gradCells, done] = ...
    parcellfun (nWorkers, @(job) orvel_crf_worker_chunk (key, [], params, job), jobs, ...
                'UniformOutput', false, 'VerboseLevel', 0);
  chunkLoss = zeros (1, nChunks);
  chunkGrad = zeros (numel (params), nChunks);
  for j = 1:nJobs
    in = first(j) + 1 : first(j + 1);
    if (done{j})
      chunkLoss(in) = lossCells{j};
      chunkGrad(:, in) = gradCells{j};
    else
      for c = in
        [chunkLoss(c), chunkGrad(:, c)] = orvel_crf_chunk_objective (params, data, data, chunks{c});
      end
      keptWorkers = 0;                  % send the data set again next time
    end
  end
end

% Equal values are not enough to reuse a kept data set: a plug-in refuses a
% double label array or a complex feature array that compares equal. NaN
% never compares equal, so a data set holding one is sent every call:
% slower, never wrong. Without VALUES, only the shapes and classes count.
function same = same_arrays (a, b, values)
  same = isstruct (b) && isequal (fieldnames (a), fieldnames (b));
  if (values)
    same = same && isequal (a, b);
  end
  names = fieldnames (a);
  for k = 1:numel (names)
    if (~same)
      return;
    end
    x = a.(names{k});
    y = b.(names{k});
    same = strcmp (class (x), class (y)) && isreal (x) == isreal (y) && issparse (x) == issparse (y) ...
           && isequal (size (x), size (y));
  end
end

function ok = have_parcellfun ()
  ok = exist ('parcellfun') == 2;
  if (~ok && exist ('OCTAVE_VERSION', 'builtin'))
    try
      pkg load parallel;
      ok = exist ('parcellfun') == 2;
    catch
      ok = false;
    end
  end
end

function require_count (value, name)
  if (~(isnumeric (value) && isscalar (value) && isreal (value) && value >= 1 ...
         && value == fix (value)))
    error ('Orvel:crf_parallel_objective:badCount', ...
           'orvel_crf_parallel_objective: %s must be a whole number of at least 1', name);
  end
end
