function [loss, grad] = orvel_crf_chunk_objective (params, model, rows, chunk)
  % ORVEL_CRF_CHUNK_OBJECTIVE  Pseudo-likelihood objective of one chunk of instances.
  %   [LOSS, GRAD] = ORVEL_CRF_CHUNK_OBJECTIVE (PARAMS, MODEL, ROWS, CHUNK)
  %   sums, over the instances CHUNK in their order and from zero, the
  %   negative log pseudo-likelihood and its gradient, without the penalty.
  %   MODEL holds the arrays every instance shares (nodeMap, edgeMap,
  %   nStates, edgeEnds, V, E), ROWS the per-instance arrays (nodeFeatures,
  %   edgeFeatures, Y) whose rows CHUNK numbers; a data set of
  %   orvel_crf_data serves as both. CHUNK defaults to all rows of ROWS.
  %   The worker's part of orvel_crf_parallel_objective: a file of its own,
  %   since worker processes call functions by name on the path.
  %
  %   Example:
  %     data = orvel_crf_data (3, 8, 0.7, 1);
  %     [loss, grad] = orvel_crf_chunk_objective (zeros (data.nParams, 1), data, data, [3 1])
  if (nargin < 4)
    chunk = 1:size (rows.Y, 1);
  end
  % The functional form of Orvel_Cond_PseudoLoss returns updated copies, so
  % no array of the caller's (a broadcast array under parfor, one that a
  % forked worker shares with its parent) is ever written.
  loss = 0;
  grad = zeros (numel (params), 1);
  for i = chunk(:)'
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, rows.nodeFeatures, rows.edgeFeatures, ...
                                                 model.nodeMap, model.edgeMap, model.nStates, ...
                                                 model.edgeEnds, int32 (i));
    [loss, grad] = Orvel_Cond_PseudoLoss (loss, grad, int32 (i), nodePot, edgePot, model.edgeEnds, model.V, ...
                           model.E, model.nStates, model.nodeMap, model.edgeMap, ...
                           rows.nodeFeatures, rows.edgeFeatures, rows.Y);
  end
end
