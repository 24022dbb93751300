% ORVEL_MARG_LOOPY  Node and edge marginals and log Z by loopy sum-product.
%   [NODEBEL, EDGEBEL, LOGZ] = Orvel_Marg_Loopy (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, V, E, MAXITER)
%   [NODEBEL, EDGEBEL, LOGZ, SWEEPS, CONVERGED] = Orvel_Marg_Loopy (...)
%   [...] = Orvel_Marg_Loopy (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, V, E, MAXITER, DAMPING)
%
%   NODEPOT ... MAXITER  as for Orvel_MaxMarg_Loopy:
%   NODEPOT   double, nNodes x maxState: node potentials (not logarithms).
%   EDGEPOT   double, maxState x maxState x nEdges: EDGEPOT(s1, s2, e) for
%             edge e with its first end in state s1, its second in s2.
%   EDGEENDS  int32, nEdges x 2: 1-based end nodes, each in 1..nNodes.
%   NSTATES   int32, nNodes entries in 1..maxState.
%   V, E      int32: the incidence index of EDGEENDS (Orvel_buildIncidence).
%   MAXITER   int32: the largest number of sweeps (its first element).
%   DAMPING   (optional) double scalar in [0, 1), default 0: each new
%             message, once normalised, is stored as
%             (1 - DAMPING) * new + DAMPING * old, with old the message it
%             replaces, and not normalised again; 0 (or no argument) mixes
%             nothing. Damping keeps the fixed points and helps sweeps that
%             oscillate settle, in more sweeps.
%
%   NODEBEL   double, nNodes x maxState: node marginals, each row summing to
%             1 over the node's states; entries beyond NSTATES(n) are 0.
%   EDGEBEL   double, maxState x maxState x nEdges: EDGEBEL(s1, s2, e) is the
%             marginal of edge e with its first end in state s1 and its
%             second in s2 (the axes of EDGEPOT), summing to 1; 0 beyond the
%             ends' states. NODEBEL and EDGEBEL are in the layouts
%             Orvel_Cond_LossGrad reads.
%   LOGZ      double: the Bethe estimate of the log partition function,
%             log of the sum over all labellings of the product of their
%             potentials; exact on trees and forests.
%   SWEEPS, CONVERGED  as for Orvel_MaxMarg_Loopy: the sweeps run, and 1
%             when the stop rule was met, 0 when MAXITER sweeps ran without.
%
%   Belief propagation with the schedule, normalisation and stop rule of
%   Orvel_MaxMarg_Loopy, the sum over the sender's states in place of the
%   maximum. On a tree the results are exact once converged; on a graph
%   with cycles they are the usual loopy approximation, and edge beliefs
%   sum to the node beliefs at convergence. A self-loop (an edge from a node
%   to itself) acts only through the diagonal of its table on its node: it
%   is taken in exactly, as a factor EDGEPOT(s, s, e) of the node's
%   potential, so results on trees and forests with self-loops are exact
%   too, and its edge belief is the diagonal matrix of its node's belief
%   (what Orvel_Cond_LossGrad reads for it). Running products are rescaled by
%   powers of two, so potentials anywhere in 1e-300..1 give no NaN; the
%   arithmetic order is fixed (kernels/messages/loopySumProduct.h), so a run
%   repeats to the bit. Ctrl-C stops the call between two sweeps.
%
%   Threads: sweeps, edge beliefs and log Z run on up to ORVEL_NUM_THREADS
%   threads (read at each call; unset, the cores available), with the same
%   bits as on one thread; models too small to gain run on one.
%
%   Nothing is written in place. Errors:
%     Orvel:Marg_Loopy:notInt32 with the fixed message
%     "edgeEnds, nStates, V, E, maxIter must be int32"  arguments 3 to 7
%     Orvel:Marg_Loopy:tooFewArguments       fewer than seven arguments
%     Orvel:Marg_Loopy:tooManyOutputs        more than five outputs
%     Orvel:Marg_Loopy:dimensionTooLarge     a dimension above 2^31-1
%     Orvel:Marg_Loopy:edgeEndsTransposed    warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Marg_Loopy:notRealDouble         NODEPOT, EDGEPOT or DAMPING not real
%                                            double
%     Orvel:Marg_Loopy:tooFewElements        EDGEPOT, EDGEENDS, NSTATES, V or E
%                                            smaller than its shape
%     Orvel:Marg_Loopy:nodePotTransposed     NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:Marg_Loopy:nodeOutOfRange        an end node outside 1..nNodes
%     Orvel:Marg_Loopy:stateCountOutOfRange  an NSTATES entry outside 1..maxState
%     Orvel:Marg_Loopy:notIncidence          V, E not the index of EDGEENDS
%     Orvel:Marg_Loopy:emptyArgument         MAXITER or DAMPING empty
%     Orvel:Marg_Loopy:dampingOutOfRange     DAMPING outside [0, 1)
%     Orvel:Marg_Loopy:outOfMemory           no memory for the copy of the
%                                            model without its self-loops
%     Orvel:Marg_Loopy:interrupted           stopped by Ctrl-C; no result
%
%   Example: a chain of three nodes with two states; its exact marginals
%     edgeEnds = int32 ([1 2; 2 3]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
%     nodePot = [0.9 0.1; 0.5 0.5; 0.3 0.7];
%     edgePot = repmat ([2 1; 1 2], [1 1 2]);
%     [nodeBel, edgeBel, logZ] = Orvel_Marg_Loopy (nodePot, edgePot, edgeEnds, ...
%                                                  int32 ([2 2 2]), V, E, int32 (50))
%     sum (edgeBel(:, :, 1), 2)'   % node 1's marginal again
%
%   See also Orvel_Marg_TreeWeighted, Orvel_MaxMarg_Loopy, Orvel_Cond_LossGrad, Orvel_Cond_featurePots,
%   Orvel_buildIncidence.

function varargout = Orvel_Marg_Loopy (varargin)
  error ('Orvel:notBuilt', 'Orvel_Marg_Loopy is not built: run orvel_build or the CMake build');
end
