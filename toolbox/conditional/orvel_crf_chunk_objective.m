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
  orvel_check_classes ('orvel_crf_chunk_objective', 'params', params, 'double', ...
                       'model', model, 'struct:nodeMap,edgeMap,nStates,edgeEnds,V,E', ...
                       'rows', rows, 'struct:nodeFeatures,edgeFeatures,Y');
  if (nargin < 4)
    chunk = 1:size (rows.Y, 1);
  end
  % One call over the chunk: each instance is summed from zero and the
  % instances are added in the chunk's order, on ORVEL_NUM_THREADS threads
  % of this process (the same bits for any count). The outputs are new
  % arrays that belong to this call alone.
  [loss, grad] = Orvel_Cond_PseudoObjective (params, rows.nodeFeatures, rows.edgeFeatures, ...
                                             model.nodeMap, model.edgeMap, model.nStates, ...
                                             model.edgeEnds, model.V, model.E, rows.Y, ...
                                             int32 (chunk(:)));
end
