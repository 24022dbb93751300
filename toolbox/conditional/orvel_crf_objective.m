function [loss, grad] = orvel_crf_objective (params, data)
  % ORVEL_CRF_OBJECTIVE  Regularised negative log pseudo-likelihood and gradient.
  %   [LOSS, GRAD] = ORVEL_CRF_OBJECTIVE (PARAMS, DATA) sums, over the
  %   instances DATA.train, the negative log pseudo-likelihood of the
  %   labels DATA.Y under the potentials that PARAMS makes, and adds
  %   DATA.lambda/2 * sum (PARAMS.^2). DATA holds the arrays of
  %   orvel_crf_data. The instances are independent: the sum over any split
  %   of DATA.train, plus the penalty once, is the same objective.
  %
  %   Example:
  %     data = orvel_crf_data (3, 8, 0.7, 1);  data.train = 1:3;  data.lambda = 1;
  %     [loss, grad] = orvel_crf_objective (zeros (data.nParams, 1), data)
  loss = 0;
  grad = zeros (numel (params), 1);
  for i = data.train(:)'
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, ...
                                                 data.nodeMap, data.edgeMap, data.nStates, ...
                                                 data.edgeEnds, int32 (i));
    % Functional form: returns updated copies, so the zeros above stay zeros.
    [loss, grad] = Orvel_Cond_PseudoLoss (loss, grad, int32 (i), nodePot, edgePot, data.edgeEnds, ...
                                          data.V, data.E, data.nStates, data.nodeMap, ...
                                          data.edgeMap, data.nodeFeatures, data.edgeFeatures, data.Y);
  end
  loss = loss + data.lambda / 2 * sum (params(:).^2);
  grad = grad + data.lambda * params(:);
end
