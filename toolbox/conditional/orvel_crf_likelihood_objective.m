function [loss, grad, notConverged] = orvel_crf_likelihood_objective (params, data, maxIter, damping, edgeWeights, caller)
  % ORVEL_CRF_LIKELIHOOD_OBJECTIVE  Regularised approximate negative log-likelihood and gradient.
  %   [LOSS, GRAD, NOTCONVERGED] = ORVEL_CRF_LIKELIHOOD_OBJECTIVE (PARAMS, DATA, MAXITER, DAMPING)
  %   sums, over the instances DATA.train, log Z - log potential of the labels
  %   DATA.Y under the potentials that PARAMS makes (Orvel_Cond_featurePots),
  %   with log Z the Bethe estimate and the gradient from the node and edge
  %   marginals of loopy sum-product (Orvel_Marg_Loopy) added by
  %   Orvel_Cond_LossGrad; then adds DATA.lambda/2 * sum (PARAMS.^2). On a
  %   tree this is the exact negative log-likelihood; on the grid of the demo
  %   an approximation. DATA holds the arrays of orvel_crf_data.
  %
  %   MAXITER   the most sweeps per instance (default 50).
  %   DAMPING   the damping factor of the sweeps, in [0, 1) (default 0: none);
  %             see Orvel_Marg_Loopy.
  %   EDGEWEIGHTS  (optional) edge weights: tree-reweighted sum-product
  %             (Orvel_Marg_TreeWeighted) in place of loopy sum-product, log Z
  %             its upper bound, the objective convex in PARAMS once the
  %             sweeps converge; orvel_crf_bound_objective gives it with the
  %             usual weights.
  %   CALLER    (optional) the name its messages give (default its own).
  %
  %   NOTCONVERGED  how many instances ended their sweeps without meeting the
  %             stop rule; their marginals, log Z and gradient are those of
  %             the last sweep, which an optimiser sees as noise. When there
  %             are any, the call warns once
  %             (Orvel:crf_likelihood_objective:notConverged)
  %             and names what to change: MAXITER or DAMPING.
  %
  %   Example:
  %     data = orvel_crf_data (3, 8, 0.7, 1);  data.train = 1:3;  data.lambda = 1;
  %     [loss, grad, notConverged] = orvel_crf_likelihood_objective (zeros (data.nParams, 1), data)
  %
  %   See also orvel_crf_bound_objective, orvel_crf_objective, Orvel_Marg_Loopy.
  if (nargin < 6)
    caller = 'orvel_crf_likelihood_objective';
  end
  if (nargin < 2)
    error (['Orvel:' caller(7:end) ':tooFewArguments'], ...
           '%s: needs PARAMS and DATA (see help %s)', caller, caller);
  end
  if (nargin < 3 || isempty (maxIter))
    maxIter = 50;
  end
  if (nargin < 4 || isempty (damping))
    damping = 0;
  end
  if (nargin < 5)
    edgeWeights = [];
  end
  check_arguments (caller, params, data, maxIter, damping, edgeWeights);
  if (isempty (edgeWeights))
    marginals = @(np, ep) Orvel_Marg_Loopy (np, ep, data.edgeEnds, data.nStates, data.V, data.E, ...
                                            int32 (maxIter), damping);
  else
    marginals = @(np, ep) Orvel_Marg_TreeWeighted (np, ep, data.edgeEnds, data.nStates, data.V, ...
                                                   data.E, int32 (maxIter), edgeWeights(:), damping);
  end
  loss = 0;
  grad = zeros (numel (params), 1);
  notConverged = 0;
  for i = data.train(:)'
    [nodePot, edgePot] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, ...
                                                 data.nodeMap, data.edgeMap, data.nStates, ...
                                                 data.edgeEnds, int32 (i));
    [nodeBel, edgeBel, logZ, ~, converged] = marginals (nodePot, edgePot);
    notConverged = notConverged + (converged == 0);
    loss = loss + logZ - Orvel_scoreLabeling (data.Y(i, :), nodePot, edgePot, data.edgeEnds);
    % Functional form: returns an updated copy.
    grad = Orvel_Cond_LossGrad (grad, int32 (i), nodeBel, edgeBel, data.edgeEnds, data.nStates, ...
                                data.nodeMap, data.edgeMap, data.nodeFeatures, data.edgeFeatures, ...
                                data.Y);
  end
  if (notConverged > 0)
    warning ('Orvel:crf_likelihood_objective:notConverged', ...
             ['%s: %d of %d instances did not converge in %d sweeps; their marginals are ', ...
              'those of the last sweep. Raise MAXITER or pass a DAMPING factor (e.g. 0.5).'], ...
             caller, notConverged, numel (data.train), maxIter);
  end
  loss = loss + data.lambda / 2 * sum (params(:).^2);
  grad = grad + data.lambda * params(:);
end

% The arguments' checks, each naming the argument, what it got and the fix.
function check_arguments (name, params, data, maxIter, damping, edgeWeights)
  fields = 'nodeFeatures,edgeFeatures,nodeMap,edgeMap,nStates,edgeEnds,V,E,Y,train,lambda,nParams';
  orvel_check_classes (name, 'params', params, 'double', 'data', data, ['struct:' fields], ...
                       'maxIter', maxIter, 'numeric', 'damping', damping, 'double', ...
                       'edgeWeights', edgeWeights, 'double?');
  id = @(what) ['Orvel:' name(7:end) ':' what];
  if (numel (params) ~= data.nParams)
    error (id ('badParams'), '%s: PARAMS has %d elements; it must have DATA.nParams = %d', ...
           name, numel (params), data.nParams);
  end
  if (~isscalar (maxIter) || maxIter ~= fix (maxIter) || maxIter < 1)
    error (id ('badMaxIter'), '%s: MAXITER must be a positive whole number', name);
  end
  if (~isscalar (damping) || ~(damping >= 0 && damping < 1))
    error (id ('badDamping'), '%s: DAMPING must be a scalar in [0, 1) (0: no damping)', name);
  end
  nEdges = size (data.edgeEnds, 1);
  if (~isempty (edgeWeights) && (numel (edgeWeights) ~= nEdges || ~all (edgeWeights(:) > 0)))
    error (id ('badEdgeWeights'), ...
           '%s: EDGEWEIGHTS must hold %d values > 0, one per edge (e.g. (nNodes - 1) / nEdges each)', ...
           name, nEdges);
  end
end
