% ORVEL_COND_LOSSGRAD  Add one instance's negative log-likelihood gradient.
%   GRAD = Orvel_Cond_LossGrad (GRAD, I, NODEBEL, EDGEBEL, EDGEENDS, NSTATES,
%                               NODEMAP, EDGEMAP, NODEFEATURES, EDGEFEATURES, Y)
%   Orvel_Cond_LossGrad (GRAD, ...same arguments...)      % adds in place
%
%   For every map entry p > 0 of an existing state (pair), adds
%   feature * (belief - [state (pair) is the observed one]) to GRAD(p): with
%   the model's exact marginals for instance I this is the gradient of
%   -log p(Y(I,:)) with respect to PARAMS. Calling it for every instance
%   into one GRAD gives the training set's gradient. GRAD is only added to.
%
%   GRAD          double, nParams entries: the accumulator.
%   I             int32 scalar: the instance, 1..nInstances.
%   NODEBEL       double, nNodes x maxState: node marginals.
%   EDGEBEL       double, maxState x maxState x nEdges: pairwise marginals,
%                 first axis the state of the edge's first end (as
%                 Orvel_Marg_Loopy and Orvel_Marg_TreeWeighted make them; a
%                 self-loop's is the diagonal matrix of its node's belief).
%   EDGEENDS, NSTATES, NODEMAP, EDGEMAP, NODEFEATURES, EDGEFEATURES: as for
%                 Orvel_Cond_featurePots; map entries at most numel (GRAD).
%   Y             int32, nInstances x nNodes: observed labels, row I in
%                 1..NSTATES(n).
%
%   Two call forms:
%   - GRAD = Orvel_Cond_LossGrad (GRAD, ...) returns an updated copy and
%     leaves the argument untouched. Use this form unless the copy matters.
%   - Without an output, the call ADDS INTO the argument's own data, as
%     designed: no copy, but every variable that shares that data changes
%     too (in Octave after G0 = G both share it; after G = 0 even the
%     literal 0 in your code can change). Pass an array you alone hold,
%     made just before with zeros (...).
%   - Octave hands a diagonal matrix (eye (2)), a range (0:0.5:1) or a
%     permutation matrix to a plug-in as a temporary full copy: the
%     in-place form then writes into that copy, the caller's variable keeps
%     its values, and nothing is raised. Use the functional form there.
%
%   Errors (nothing is written):
%     Orvel:Cond_LossGrad:notInt32 with the fixed message
%     "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32"
%                                                 an integer argument is not int32
%     Orvel:Cond_LossGrad:tooFewArguments         fewer than eleven arguments
%     Orvel:Cond_LossGrad:tooManyOutputs          more than one output
%     Orvel:Cond_LossGrad:dimensionTooLarge       a dimension above 2^31-1
%     Orvel:Cond_LossGrad:edgeEndsTransposed      warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Cond_LossGrad:notRealDouble           a double argument not real full double
%     Orvel:Cond_LossGrad:emptyArgument           I empty
%     Orvel:Cond_LossGrad:instanceOutOfRange      I outside 1..nInstances (rows of Y)
%     Orvel:Cond_LossGrad:stateCountOutOfRange    an NSTATES entry below 1
%     Orvel:Cond_LossGrad:nodeOutOfRange          an end node outside 1..nNodes
%     Orvel:Cond_LossGrad:instanceCountMismatch   feature arrays with other row counts than Y
%     Orvel:Cond_LossGrad:labelOutOfRange         a label of row I outside 1..NSTATES(n)
%     Orvel:Cond_LossGrad:parameterOutOfRange     a map entry read above numel (GRAD)
%     Orvel:Cond_LossGrad:tooFewElements          an array smaller than its shape
%
%   For a training set, sum over the instances into one GRAD; on a loopy
%   graph NODEBEL and EDGEBEL can be the first two outputs
%   of Orvel_Marg_Loopy (loopy sum-product, approximate marginals), as in
%   orvel_crf_likelihood_objective.
%
%   Example:
%     % one instance: two nodes of two states joined by one edge, and two
%     % parameters, the bias of state 2 and the agreement of the edge
%     nodeFeatures = ones (1, 1, 2);  edgeFeatures = ones (1, 1, 1);
%     nodeMap = zeros (2, 2, 1, 'int32');  nodeMap(:, 2, 1) = 1;
%     edgeMap = zeros (2, 2, 1, 1, 'int32');  edgeMap(1, 1) = 2;  edgeMap(2, 2) = 2;
%     edgeEnds = int32 ([1 2]);  nStates = int32 ([2; 2]);  Y = int32 ([2 2]);
%     params = [0.5; 1];
%     [nodePot, edgePot] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, ...
%                                                  edgeMap, nStates, edgeEnds, int32 (1));
%     edgeBel = edgePot .* (nodePot(1, :)' * nodePot(2, :));   % exact marginals
%     edgeBel = edgeBel / sum (edgeBel(:));                    % of a single edge
%     nodeBel = [sum(edgeBel, 2)'; sum(edgeBel, 1)];
%     grad = Orvel_Cond_LossGrad (zeros (2, 1), int32 (1), nodeBel, edgeBel, edgeEnds, ...
%                                 nStates, nodeMap, edgeMap, nodeFeatures, edgeFeatures, Y)
%   See also Orvel_Cond_featurePots, Orvel_Marg_Loopy, Orvel_Cond_PseudoLoss.

function varargout = Orvel_Cond_LossGrad (varargin)
  error ('Orvel:notBuilt', 'Orvel_Cond_LossGrad is not built: run orvel_build or the CMake build');
end
