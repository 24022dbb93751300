% ORVEL_COND_PSEUDOOBJECTIVE  Negative log pseudo-likelihood and gradient of a list of instances.
%   [LOSS, GRAD] = Orvel_Cond_PseudoObjective (PARAMS, NODEFEATURES, EDGEFEATURES,
%                                              NODEMAP, EDGEMAP, NSTATES, EDGEENDS,
%                                              V, E, Y, INSTANCES)
%
%   The training objective of Orvel_Cond_featurePots followed by
%   Orvel_Cond_PseudoLoss, summed over the instances INSTANCES, in one call:
%   for every listed instance and every node n, log Z(n) - w(Y(i,n)), where
%   w(s) is the score of node n in state s plus, for each edge at n, the
%   score of that edge with n in s and its other end at its observed label,
%   and Z(n) the sum of exp(w) over the node's states; GRAD is its gradient
%   with respect to PARAMS. It works in log domain and forms only the edge
%   scores each node's conditional needs, so it agrees with the two-plug-in
%   loop to about 1e-14 relative and stays finite where that loop's
%   potentials overflow (a score above about 709, e.g. with unscaled
%   features, makes exp give Inf and the loop's LOSS NaN).
%
%   PARAMS        double, nParams entries.
%   NODEFEATURES, EDGEFEATURES, NODEMAP, EDGEMAP, NSTATES, EDGEENDS: as for
%                 Orvel_Cond_featurePots; nNodes is the number of rows of
%                 NODEMAP, nInstances that of NODEFEATURES.
%   V, E          int32: the incidence index of EDGEENDS, as made by
%                 Orvel_buildIncidence (checked).
%   Y             int32, nInstances x nNodes: observed labels, those of the
%                 listed instances in 1..NSTATES(n).
%   INSTANCES     int32 vector of instance numbers in 1..nInstances, in any
%                 order; an instance listed twice counts twice; empty gives 0.
%   LOSS          double scalar: the sum over the list.
%   GRAD          double, nParams x 1.
%
%   Threads: the instances are shared among ORVEL_NUM_THREADS threads
%   (read at each call; unset, the cores available to Octave). Each
%   instance is summed on its own and the instances are added in list
%   order, so LOSS and GRAD are the same bits for any thread count.
%   Ctrl-C stops the call between groups of instances (and between blocks
%   of nodes within one), with the error Orvel:Cond_PseudoObjective:interrupted.
%
%   Errors (no output is made):
%     Orvel:Cond_PseudoObjective:notInt32 with the fixed message
%     "nodeMap, edgeMap, nStates, edgeEnds, V, E, Y, instances must be int32"
%                                                    an integer argument is not int32
%     Orvel:Cond_PseudoObjective:tooFewArguments     fewer than eleven arguments
%     Orvel:Cond_PseudoObjective:tooManyOutputs      more than two outputs
%     Orvel:Cond_PseudoObjective:dimensionTooLarge   a dimension above 2^31-1
%     Orvel:Cond_PseudoObjective:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Cond_PseudoObjective:notRealDouble       a double argument not real full double
%     Orvel:Cond_PseudoObjective:instanceOutOfRange  an INSTANCES entry outside 1..nInstances
%     Orvel:Cond_PseudoObjective:stateCountOutOfRange an NSTATES entry below 1
%     Orvel:Cond_PseudoObjective:nodeOutOfRange      an end node outside 1..nNodes
%     Orvel:Cond_PseudoObjective:notIncidence        V, E not the incidence index of EDGEENDS
%     Orvel:Cond_PseudoObjective:instanceCountMismatch EDGEFEATURES or Y rows differ
%                                                    (Y is checked with no instance listed too)
%     Orvel:Cond_PseudoObjective:labelOutOfRange     a label of a listed instance outside 1..NSTATES(n)
%     Orvel:Cond_PseudoObjective:parameterOutOfRange a map entry read above numel (PARAMS)
%     Orvel:Cond_PseudoObjective:interrupted         stopped by Ctrl-C; no result
%     Orvel:Cond_PseudoObjective:tooFewElements      an array smaller than its shape
%
%   Example:
%     % a chain of 3 two-state nodes, 2 instances, one bias feature each
%     edgeEnds = int32 ([1 2; 2 3]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
%     nStates = int32 ([2; 2; 2]);
%     nodeMap = zeros (3, 2, 1, 'int32');  nodeMap(:, 2, 1) = 1;
%     edgeMap = zeros (2, 2, 2, 1, 'int32');  edgeMap(1, 1, :, 1) = 2;  edgeMap(2, 2, :, 1) = 2;
%     nodeFeatures = ones (2, 1, 3);  edgeFeatures = ones (2, 1, 2);
%     Y = int32 ([1 1 2; 2 2 2]);
%     [loss, grad] = Orvel_Cond_PseudoObjective ([0.5; 1], nodeFeatures, edgeFeatures, ...
%                                                nodeMap, edgeMap, nStates, edgeEnds, V, E, ...
%                                                Y, int32 ([1 2]))
%
%   See also Orvel_Cond_PseudoLoss, Orvel_Cond_featurePots, Orvel_buildIncidence.

function varargout = Orvel_Cond_PseudoObjective (varargin)
  error ('Orvel:notBuilt', 'Orvel_Cond_PseudoObjective is not built: run orvel_build or the CMake build');
end
