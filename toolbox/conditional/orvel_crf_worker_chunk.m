function [loss, grad, done, failure] = orvel_crf_worker_chunk (key, model, params, chunks)
  % ORVEL_CRF_WORKER_CHUNK  A worker's or server's part of orvel_crf_parallel_objective.
  %   ORVEL_CRF_WORKER_CHUNK (KEY, MODEL) keeps the data set MODEL in this
  %   worker process under KEY, in place of any it kept before.
  %   [LOSS, GRAD, DONE, FAILURE] = ORVEL_CRF_WORKER_CHUNK (KEY, [], PARAMS, CHUNKS)
  %   evaluates orvel_crf_chunk_objective for each chunk of instances in the
  %   cell CHUNKS, each on its own, on the data set kept under KEY: LOSS(c)
  %   and GRAD(:, c) are chunk c's, DONE true. Without that data set DONE is
  %   false; when an evaluation fails DONE is false and FAILURE holds the
  %   error's message and identifier (empty otherwise). Worker processes
  %   leave it to the caller to evaluate the chunks itself, which raises
  %   the plug-in's error there: the parallel package does not always carry
  %   a worker's own error message back. A cluster server's caller raises
  %   FAILURE (orvel_crf_server_chunks).
  %   The data set travels to each worker once rather than with every call;
  %   KEY is the caller's name for it, never reused for other data.
  %
  %   Example: what a worker does, in this process
  %     data = orvel_crf_data (2, 8, 0.7, 1);  key = [clock(), 1];
  %     orvel_crf_worker_chunk (key, data);     % keep the data set
  %     [loss, grad, done] = orvel_crf_worker_chunk (key, [], zeros (data.nParams, 1), {1, 2})
  persistent keptKey keptModel
  if (~isempty (model))
    keptKey = key;
    keptModel = model;
    loss = 0;  grad = [];  done = true;  failure = [];
    return;
  end
  loss = NaN (1, numel (chunks));
  grad = NaN (numel (params), numel (chunks));
  failure = [];
  done = isequal (keptKey, key);
  if (done)
    try
      for c = 1:numel (chunks)
        [loss(c), grad(:, c)] = orvel_crf_chunk_objective (params, keptModel, keptModel, chunks{c});
      end
    catch err
      done = false;
      failure = struct ('message', err.message, 'identifier', err.identifier);
    end
  end
end
