% ORVEL_MARG_TREEWEIGHTED  Marginals and an upper bound on log Z by tree-reweighted sum-product.
%   [NODEBEL, EDGEBEL, LOGZ] = Orvel_Marg_TreeWeighted (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, ...
%                                                      V, E, MAXITER, EDGEWEIGHTS)
%   [NODEBEL, EDGEBEL, LOGZ, SWEEPS, CONVERGED] = Orvel_Marg_TreeWeighted (...)
%   [...] = Orvel_Marg_TreeWeighted (..., EDGEWEIGHTS, DAMPING)
%
%   NODEPOT ... MAXITER  as for Orvel_Marg_Loopy.
%   EDGEWEIGHTS  double, nEdges entries > 0: the weight of each edge, its
%             edge appearance probability under a distribution over spanning
%             trees (of a forest: spanning forests). (nNodes - 1) / nEdges
%             for every edge suits grids, cycles and complete graphs; a
%             self-loop's weight is not read.
%   DAMPING   (optional) as for Orvel_Marg_Loopy.
%
%   NODEBEL, EDGEBEL  the tree-reweighted pseudo-marginals, in the layouts of
%             Orvel_Marg_Loopy (and of Orvel_Cond_LossGrad).
%   LOGZ      double: the tree-reweighted value of the beliefs, their energy
%             plus node entropies weighted 1 - (the sum of the node's edge
%             weights) and edge entropies weighted by their edge's weight.
%             Once converged with weights that are edge appearance
%             probabilities it is an upper bound on the exact log partition
%             function (the bound is convex in the log-potentials), equal to
%             it on trees and forests (weights 1).
%   SWEEPS, CONVERGED  as for Orvel_Marg_Loopy.
%
%   Sum-product in which each message into a node enters the sender's
%   product to the power of its edge's weight, the message back along the
%   sending edge divides it to the power 1 - weight, and the edge potential
%   is raised to 1 / weight; beliefs multiply the messages to the power of
%   their weights. The schedule, normalisation, stop rule, rescaling of
%   running products, self-loops (taken in through their diagonal) and
%   damping are those of Orvel_Marg_Loopy; with every weight 1 every result
%   equals Orvel_Marg_Loopy's bit for bit. Powers have the C library's bits;
%   the arithmetic order is fixed (kernels/messages/treeReweightedSumProduct.h),
%   so a run repeats to the bit. Ctrl-C stops the call between two sweeps.
%   Used by orvel_crf_likelihood_objective with 'treeweighted': a convex
%   surrogate of the negative log-likelihood.
%
%   Threads: sweeps, edge beliefs and log Z run on up to ORVEL_NUM_THREADS
%   threads (read at each call; unset, the cores available), with the same
%   bits as on one thread; models too small to gain run on one.
%
%   Nothing is written in place. Errors:
%     Orvel:Marg_TreeWeighted:notInt32 with the fixed message
%     "edgeEnds, nStates, V, E, maxIter must be int32"  arguments 3 to 7
%     Orvel:Marg_TreeWeighted:tooFewArguments       fewer than eight arguments
%     Orvel:Marg_TreeWeighted:tooManyOutputs        more than five outputs
%     Orvel:Marg_TreeWeighted:dimensionTooLarge     a dimension above 2^31-1
%     Orvel:Marg_TreeWeighted:edgeEndsTransposed    warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Marg_TreeWeighted:notRealDouble         NODEPOT, EDGEPOT, EDGEWEIGHTS or
%                                                   DAMPING not real double
%     Orvel:Marg_TreeWeighted:tooFewElements        EDGEPOT, EDGEENDS, NSTATES, V, E
%                                                   or EDGEWEIGHTS smaller than its shape
%     Orvel:Marg_TreeWeighted:nodePotTransposed     NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:Marg_TreeWeighted:nodeOutOfRange        an end node outside 1..nNodes
%     Orvel:Marg_TreeWeighted:stateCountOutOfRange  an NSTATES entry outside 1..maxState
%     Orvel:Marg_TreeWeighted:notIncidence          V, E not the index of EDGEENDS
%     Orvel:Marg_TreeWeighted:notPositive           an EDGEWEIGHTS entry not above 0
%     Orvel:Marg_TreeWeighted:emptyArgument         MAXITER or DAMPING empty
%     Orvel:Marg_TreeWeighted:dampingOutOfRange     DAMPING outside [0, 1)
%     Orvel:Marg_TreeWeighted:outOfMemory           no memory for the copy of the
%                                                   model without its self-loops
%     Orvel:Marg_TreeWeighted:interrupted           stopped by Ctrl-C; no result
%
%   Example: a cycle of four nodes; the bound against the Bethe estimate
%     edgeEnds = int32 ([1 2; 2 3; 3 4; 4 1]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (4));
%     nodePot = [0.9 0.1; 0.5 0.5; 0.3 0.7; 0.6 0.4];
%     edgePot = repmat ([3 1; 1 3], [1 1 4]);
%     nStates = int32 ([2 2 2 2]);
%     [nodeBel, edgeBel, bound] = Orvel_Marg_TreeWeighted (nodePot, edgePot, edgeEnds, ...
%                                     nStates, V, E, int32 (200), repmat (3 / 4, 4, 1));
%     [~, ~, bethe] = Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (200));
%     [bound bethe]   % the bound lies above the exact log Z
%
%   See also Orvel_Marg_Loopy, Orvel_MaxMarg_TreeWeighted, Orvel_Cond_LossGrad,
%   orvel_crf_likelihood_objective.

function varargout = Orvel_Marg_TreeWeighted (varargin)
  error ('Orvel:notBuilt', 'Orvel_Marg_TreeWeighted is not built: run orvel_build or the CMake build');
end
