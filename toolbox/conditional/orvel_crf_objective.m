function [loss, grad] = orvel_crf_objective (params, data)
  % ORVEL_CRF_OBJECTIVE  Regularised negative log pseudo-likelihood and gradient.
  %   [LOSS, GRAD] = ORVEL_CRF_OBJECTIVE (PARAMS, DATA) sums, over the
  %   instances DATA.train, the negative log pseudo-likelihood of the
  %   labels DATA.Y under the potentials that PARAMS makes, and adds
  %   DATA.lambda/2 * sum (PARAMS.^2). DATA holds the arrays of
  %   orvel_crf_data. The instances are independent: the sum over any split
  %   of DATA.train, plus the penalty once, is the same objective.
  %   One call of Orvel_Cond_PseudoObjective sums them, each instance from
  %   zero and in the order of DATA.train, on ORVEL_NUM_THREADS threads (the
  %   same bits for any count). DATA.train (instance numbers) and
  %   DATA.lambda (the penalty's weight) are the caller's to set;
  %   orvel_crf_data sets every other field. A missing field is refused,
  %   named, with Orvel:crf_objective:missingField.
  %
  %   Example:
  %     data = orvel_crf_data (3, 8, 0.7, 1);  data.train = 1:3;  data.lambda = 1;
  %     [loss, grad] = orvel_crf_objective (zeros (data.nParams, 1), data)
  orvel_check_classes ('orvel_crf_objective', 'params', params, 'double', ...
                       'data', data, 'struct:nodeFeatures,edgeFeatures,nodeMap,edgeMap,nStates,edgeEnds,V,E,Y,train,lambda');
  [loss, grad] = Orvel_Cond_PseudoObjective (params, data.nodeFeatures, data.edgeFeatures, ...
                                             data.nodeMap, data.edgeMap, data.nStates, ...
                                             data.edgeEnds, data.V, data.E, data.Y, ...
                                             int32 (data.train(:)));
  loss = loss + data.lambda / 2 * sum (params(:).^2);
  grad = grad + data.lambda * params(:);
end
