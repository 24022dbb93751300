function [loss, grad, notConverged] = orvel_crf_bound_objective (params, data, maxIter, damping, edgeWeights)
  % ORVEL_CRF_BOUND_OBJECTIVE  Regularised negative log-likelihood on the tree-reweighted bound.
  %   [LOSS, GRAD, NOTCONVERGED] = ORVEL_CRF_BOUND_OBJECTIVE (PARAMS, DATA, MAXITER, DAMPING, EDGEWEIGHTS)
  %   is orvel_crf_likelihood_objective with log Z the tree-reweighted upper
  %   bound of Orvel_Marg_TreeWeighted and the gradient from its
  %   pseudo-marginals: once the sweeps converge, an upper bound on the
  %   exact negative log-likelihood that is convex in PARAMS, so the
  %   optimiser sees one minimum. DATA as for orvel_crf_likelihood_objective.
  %
  %   MAXITER      the most sweeps per instance (default 50).
  %   DAMPING      in [0, 1) (default 0: none), as for Orvel_Marg_Loopy.
  %   EDGEWEIGHTS  one per edge of DATA.edgeEnds (default (nNodes - 1) /
  %                nEdges each, the edge appearance probability on a grid).
  %   NOTCONVERGED and the warning as for orvel_crf_likelihood_objective.
  %
  %   Example:
  %     data = orvel_crf_data (3, 8, 0.7, 1);  data.train = 1:3;  data.lambda = 1;
  %     [loss, grad] = orvel_crf_bound_objective (zeros (data.nParams, 1), data)
  %
  %   See also orvel_crf_likelihood_objective, Orvel_Marg_TreeWeighted.
  if (nargin < 2)
    error ('Orvel:crf_bound_objective:tooFewArguments', ...
           'orvel_crf_bound_objective: needs PARAMS and DATA (see help orvel_crf_bound_objective)');
  end
  orvel_check_classes ('orvel_crf_bound_objective', 'data', data, 'struct:edgeEnds,nStates');
  if (nargin < 3)
    maxIter = [];
  end
  if (nargin < 4)
    damping = [];
  end
  if (nargin < 5 || isempty (edgeWeights))
    nEdges = size (data.edgeEnds, 1);
    edgeWeights = repmat ((numel (data.nStates) - 1) / max (nEdges, 1), nEdges, 1);
  end
  [loss, grad, notConverged] = orvel_crf_likelihood_objective (params, data, maxIter, damping, ...
                                                               edgeWeights, 'orvel_crf_bound_objective');
end
