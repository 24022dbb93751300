function [loss, grad, status] = orvel_crf_worker_chunk (key, model, params, chunk)
  % ORVEL_CRF_WORKER_CHUNK  A worker's part of orvel_crf_parallel_objective.
  %   ORVEL_CRF_WORKER_CHUNK (KEY, MODEL) keeps the data set MODEL in this
  %   worker process under KEY, in place of any it kept before.
  %   [LOSS, GRAD, STATUS] = ORVEL_CRF_WORKER_CHUNK (KEY, [], PARAMS, CHUNK)
  %   is orvel_crf_chunk_objective of the instances CHUNK of the kept data
  %   set when it was kept under KEY (STATUS true); otherwise LOSS and GRAD
  %   are NaN and STATUS false, and the caller evaluates the chunk itself.
  %   An error of the evaluation comes back as STATUS, a struct with its
  %   identifier and message, for the caller to raise: the parallel package
  %   does not always carry a worker's own error message back.
  %   The data set travels to each worker once rather than with every call;
  %   KEY is the caller's name for it, never reused for other data.
  persistent keptKey keptModel
  if (~isempty (model))
    keptKey = key;
    keptModel = model;
    loss = 0;  grad = [];  status = true;
    return;
  end
  status = isequal (keptKey, key);
  if (status)
    try
      [loss, grad] = orvel_crf_chunk_objective (params, keptModel, keptModel, chunk);
    catch err
      loss = NaN;
      grad = NaN (numel (params), 1);
      status = struct ('identifier', err.identifier, 'message', err.message);
    end
  else
    loss = NaN;
    grad = NaN (numel (params), 1);
  end
end
