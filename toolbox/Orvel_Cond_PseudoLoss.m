% ORVEL_COND_PSEUDOLOSS  Add one instance's negative log pseudo-likelihood and gradient.
%   [LOSS, GRAD] = Orvel_Cond_PseudoLoss (LOSS, GRAD, I, NODEPOT, EDGEPOT, EDGEENDS,
%                                         V, E, NSTATES, NODEMAP, EDGEMAP,
%                                         NODEFEATURES, EDGEFEATURES, Y)
%   Orvel_Cond_PseudoLoss (LOSS, GRAD, ...same arguments...)   % adds in place
%
%   For every node n, its conditional distribution given its neighbours at
%   their observed labels, p(s) ~ NODEPOT(n,s) * prod over its edges of the
%   edge potential with n in s; adds log Z(n) - log(weight of Y(I,n)) to
%   LOSS and feature * (p(s) - [s = Y(I,n)]) to GRAD(p) for every map entry
%   p > 0. Needs no inference. Calling it for every instance (with that
%   instance's potentials from Orvel_Cond_featurePots) into one LOSS and
%   GRAD gives the training set's objective and gradient.
%
%   LOSS          double, non-empty: the accumulator (its first entry is used).
%   GRAD          double, nParams entries: the accumulator.
%   I             int32 scalar: the instance, 1..nInstances.
%   NODEPOT       double, nNodes x maxState: the instance's node potentials.
%   EDGEPOT       double, maxState x maxState x nEdges: its edge potentials,
%                 first axis the state of the edge's first end.
%   EDGEENDS      int32, nEdges x 2: 1-based end nodes in 1..nNodes.
%   V, E          int32: the incidence index of EDGEENDS, as made by
%                 Orvel_buildIncidence (checked).
%   NSTATES, NODEMAP, EDGEMAP, NODEFEATURES, EDGEFEATURES: as for
%                 Orvel_Cond_featurePots; the map entries the call reads at
%                 most numel (GRAD): every node entry of an existing state,
%                 and of EDGEMAP the column at the second end's label and the
%                 row at the first end's label. An entry never read is not
%                 checked, in either call form.
%   Y             int32, nInstances x nNodes: observed labels, row I in
%                 1..NSTATES(n).
%   A zero weight at an observed label makes LOSS Inf.
%
%   Two call forms:
%   - [LOSS, GRAD] = Orvel_Cond_PseudoLoss (LOSS, GRAD, ...) returns updated
%     copies and leaves the arguments untouched (with one output, only LOSS
%     is returned). Use this form unless the copies matter.
%   - Without outputs, the call ADDS INTO the arguments' own data, as
%     designed: no copies, but every variable that shares that data changes
%     too (in Octave after G0 = G both share it; after LOSS = 0 even the
%     literal 0 in your code changes, so the next LOSS = 0 starts from the
%     old sum). Pass arrays you alone hold, made just before with zeros (...).
%   - Octave hands a diagonal matrix (eye (2)), a range (0:0.5:1) or a
%     permutation matrix to a plug-in as a temporary full copy: the
%     in-place form then writes into that copy, the caller's variable keeps
%     its values, and nothing is raised. Use the functional form there.
%
%   Errors (nothing is written):
%     Orvel:Cond_PseudoLoss:notInt32 with the fixed message
%     "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32"
%                                                 an integer argument is not int32
%     Orvel:Cond_PseudoLoss:tooFewArguments       fewer than fourteen arguments
%     Orvel:Cond_PseudoLoss:tooManyOutputs        more than two outputs
%     Orvel:Cond_PseudoLoss:dimensionTooLarge     a dimension above 2^31-1
%     Orvel:Cond_PseudoLoss:edgeEndsTransposed    warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Cond_PseudoLoss:notRealDouble         a double argument not real full double
%     Orvel:Cond_PseudoLoss:emptyArgument         LOSS or I empty
%     Orvel:Cond_PseudoLoss:instanceOutOfRange    I outside 1..nInstances
%     Orvel:Cond_PseudoLoss:stateCountOutOfRange  an NSTATES entry below 1
%     Orvel:Cond_PseudoLoss:nodeOutOfRange        an end node outside 1..nNodes
%     Orvel:Cond_PseudoLoss:notIncidence          V, E not the incidence index of EDGEENDS
%     Orvel:Cond_PseudoLoss:instanceCountMismatch EDGEFEATURES or Y rows differ
%     Orvel:Cond_PseudoLoss:labelOutOfRange       a label of row I outside 1..NSTATES(n)
%     Orvel:Cond_PseudoLoss:parameterOutOfRange   a map entry read above numel (GRAD)
%     Orvel:Cond_PseudoLoss:tooFewElements        an array smaller than its shape
%
%   For a training set, call it for every instance into the same LOSS and
%   GRAD; for the objective of a list of instances in one call, in log
%   domain and threaded, see Orvel_Cond_PseudoObjective (orvel_crf_objective
%   uses it).
%
%   Example: one instance of a synthetic image set (orvel_crf_data)
%     data = orvel_crf_data (2, 8, 0.7, 1);
%     params = [0.5; 1; 0.2; 0.3];  i = 2;
%     [nodePot, edgePot] = Orvel_Cond_featurePots (params, data.nodeFeatures, ...
%         data.edgeFeatures, data.nodeMap, data.edgeMap, data.nStates, data.edgeEnds, int32 (i));
%     [loss, grad] = Orvel_Cond_PseudoLoss (0, zeros (4, 1), int32 (i), nodePot, edgePot, ...
%         data.edgeEnds, data.V, data.E, data.nStates, data.nodeMap, data.edgeMap, ...
%         data.nodeFeatures, data.edgeFeatures, data.Y)
%
%   See also Orvel_Cond_featurePots, Orvel_Cond_LossGrad, Orvel_Cond_PseudoObjective,
%   Orvel_buildIncidence.

function varargout = Orvel_Cond_PseudoLoss (varargin)
  error ('Orvel:notBuilt', 'Orvel_Cond_PseudoLoss is not built: run orvel_build or the CMake build');
end
