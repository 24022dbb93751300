function [loss, grad] = orvel_crf_likelihood_objective (params, data, maxIter)
  % ORVEL_CRF_LIKELIHOOD_OBJECTIVE  Regularised approximate negative log-likelihood and gradient.
  %   [LOSS, GRAD] = ORVEL_CRF_LIKELIHOOD_OBJECTIVE (PARAMS, DATA, MAXITER)
  %   sums, over the instances DATA.train, log Z - log potential of the labels
  %   DATA.Y under the potentials that PARAMS makes (Orvel_Cond_featurePots),
  %   with log Z the Bethe estimate and the gradient from the node and edge
  %   marginals of loopy sum-product (Orvel_Marg_Loopy, at most MAXITER
  %   sweeps, default 50) added by Orvel_Cond_LossGrad; then adds
  %   DATA.lambda/2 * sum (PARAMS.^2). On a tree this is the exact negative
  %   log-likelihood; on the grid of the demo an approximation. DATA holds
  %   the arrays of orvel_crf_data.
  %
  %   Example:
  %     data = orvel_crf_data (3, 8, 0.7, 1);  data.train = 1:3;  data.lambda = 1;
  %     [loss, grad] = orvel_crf_likelihood_objective (zeros (data.nParams, 1), data)
  if (nargin < 3)
    maxIter = 50;
  end
  loss = 0;
  grad = zeros (numel (params), 1);
  for i = data.train(:)'
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, ...
                                                 data.nodeMap, data.edgeMap, data.nStates, ...
                                                 data.edgeEnds, int32 (i));
    [nodeBel, edgeBel, logZ] = Orvel_Marg_Loopy (nodePot, edgePot, data.edgeEnds, data.nStates, ...
                                                 data.V, data.E, int32 (maxIter));
    loss = loss + logZ - Orvel_scoreLabeling (data.Y(i, :), nodePot, edgePot, data.edgeEnds);
    % Functional form: returns an updated copy.
    grad = Orvel_Cond_LossGrad (grad, int32 (i), nodeBel, edgeBel, data.edgeEnds, data.nStates, ...
                                data.nodeMap, data.edgeMap, data.nodeFeatures, data.edgeFeatures, ...
                                data.Y);
  end
  loss = loss + data.lambda / 2 * sum (params(:).^2);
  grad = grad + data.lambda * params(:);
end
