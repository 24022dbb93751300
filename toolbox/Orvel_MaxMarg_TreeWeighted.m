% ORVEL_MAXMARG_TREEWEIGHTED  Node beliefs by tree-reweighted max-product.
%   NODEBEL = Orvel_MaxMarg_TreeWeighted (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, V, E,
%                                         MAXITER, EDGEWEIGHTS)
%   [NODEBEL, SWEEPS, CONVERGED] = Orvel_MaxMarg_TreeWeighted (...)
%
%   NODEPOT ... MAXITER  as for Orvel_MaxMarg_Loopy:
%   NODEPOT      double, nNodes x maxState: node potentials (not logarithms).
%   EDGEPOT      double, maxState x maxState x nEdges: EDGEPOT(s1, s2, e) for
%                edge e with its first end in state s1, its second in s2.
%   EDGEENDS     int32, nEdges x 2: 1-based end nodes, each in 1..nNodes.
%   NSTATES      int32, nNodes entries in 1..maxState.
%   V, E         int32: the incidence index of EDGEENDS (Orvel_buildIncidence).
%   MAXITER      int32: the largest number of sweeps (its first element); 0 or
%                less runs none.
%   EDGEWEIGHTS  double, nEdges entries, each greater than 0: the weight of
%                each edge, its edge appearance probability; with every edge
%                alike, (nNodes - 1) / nEdges (about 0.5 on a large
%                4-connected grid).
%
%   NODEBEL      double, nNodes x maxState: row n is node n's belief over its
%                states, summing to 1; entries beyond NSTATES(n) are 0.
%   SWEEPS       int32 scalar: the sweeps run, 0..MAXITER.
%   CONVERGED    double scalar: 1 when the stop rule was met, 0 when MAXITER
%                sweeps ran without meeting it. Asking for NODEBEL alone
%                gives exactly the same NODEBEL.
%
%   The loopy decoder with each message factor raised to its edge's weight:
%   when a node sends along edge e, its other incoming messages enter as
%   message.^w, the message arriving along e divides as message.^(1 - w(e)),
%   and the edge potential enters as EDGEPOT.^(1 / w(e)); beliefs multiply
%   message.^w. Sweep order, normalisation and the stop rule (summed change
%   below 0.0001) are those of Orvel_MaxMarg_Loopy, and with every weight 1
%   the result is exactly Orvel_MaxMarg_Loopy's. No guard on the numbers: a
%   zero message with a weight below 1 divides by 0 and gives Inf or NaN.
%   Ctrl-C stops the call between two sweeps, with the error
%   Orvel:MaxMarg_TreeWeighted:interrupted.
%
%   Threads: sweeps run on up to ORVEL_NUM_THREADS threads (read at each
%   call; unset, the cores available), with the same bits as on one thread;
%   models too small to gain run on one.
%
%   Nothing is written in place. Errors:
%     Orvel:MaxMarg_TreeWeighted:notInt32 with the fixed message
%     "edgeEnds, nStates, V, E, maxIter must be int32"  arguments 3 to 7
%     Orvel:MaxMarg_TreeWeighted:tooFewArguments       fewer than eight arguments
%     Orvel:MaxMarg_TreeWeighted:tooManyOutputs        more than three outputs
%     Orvel:MaxMarg_TreeWeighted:dimensionTooLarge     a dimension above 2^31-1
%     Orvel:MaxMarg_TreeWeighted:edgeEndsTransposed    warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:MaxMarg_TreeWeighted:notRealDouble         NODEPOT, EDGEPOT or EDGEWEIGHTS
%                                                      not real double
%     Orvel:MaxMarg_TreeWeighted:tooFewElements        EDGEPOT, EDGEENDS, NSTATES, V, E
%                                                      or EDGEWEIGHTS smaller than its shape
%     Orvel:MaxMarg_TreeWeighted:nodePotTransposed     NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:MaxMarg_TreeWeighted:nodeOutOfRange        an end node outside 1..nNodes
%     Orvel:MaxMarg_TreeWeighted:stateCountOutOfRange  an NSTATES entry outside 1..maxState
%     Orvel:MaxMarg_TreeWeighted:notIncidence          V, E not the index of EDGEENDS
%     Orvel:MaxMarg_TreeWeighted:emptyArgument         MAXITER empty
%     Orvel:MaxMarg_TreeWeighted:notPositive           a weight 0, negative or NaN
%     Orvel:MaxMarg_TreeWeighted:interrupted           stopped by Ctrl-C; no result
%
%   Example: a 3x3 grid with Potts edges, every weight (nNodes - 1) / nEdges
%     edgeEnds = int32 ([1 2; 2 3; 4 5; 5 6; 7 8; 8 9; 1 4; 4 7; 2 5; 5 8; 3 6; 6 9]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (9));
%     nodePot = rand (9, 2);
%     edgePot = repmat ([2 1; 1 2], [1 1 12]);
%     [bel, sweeps, converged] = Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, edgeEnds, ...
%         int32 (2 * ones (9, 1)), V, E, int32 (200), (9 - 1) / 12 * ones (12, 1));
%     [~, y] = max (bel, [], 2)
%     fprintf ('%d sweeps, converged: %d\n', sweeps, converged);
%
%   See also Orvel_MaxMarg_Loopy, Orvel_buildIncidence, Orvel_scoreLabeling.

function varargout = Orvel_MaxMarg_TreeWeighted (varargin)
  error ('Orvel:notBuilt', 'Orvel_MaxMarg_TreeWeighted is not built: run orvel_build or the CMake build');
end
