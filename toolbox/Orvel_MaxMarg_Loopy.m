% ORVEL_MAXMARG_LOOPY  Node beliefs of a pairwise model by loopy max-product.
%   NODEBEL = Orvel_MaxMarg_Loopy (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, V, E, MAXITER)
%   [NODEBEL, SWEEPS, CONVERGED] = Orvel_MaxMarg_Loopy (...)
%
%   NODEPOT   double, nNodes x maxState: node potentials (not logarithms);
%             nNodes and maxState are its row and column counts.
%   EDGEPOT   double, maxState x maxState x nEdges: EDGEPOT(s1, s2, e) is the
%             potential of edge e with its first end in state s1 and its
%             second end in state s2.
%   EDGEENDS  int32, nEdges x 2: the 1-based end nodes of each edge, each in
%             1..nNodes (self-loops and repeated edges are allowed).
%   NSTATES   int32, nNodes entries in 1..maxState: node n has states
%             1..NSTATES(n); entries of NODEPOT and EDGEPOT beyond are not read.
%   V, E      int32: the incidence index of EDGEENDS, exactly as
%             Orvel_buildIncidence returns it.
%   MAXITER   int32: the largest number of sweeps (its first element); 0 or
%             less runs none.
%
%   NODEBEL   double, nNodes x maxState: row n is node n's belief over its
%             states, summing to 1; entries beyond NSTATES(n) are 0.
%   SWEEPS    int32 scalar: the sweeps run, 0..MAXITER.
%   CONVERGED double scalar: 1 when the stop rule was met (a sweep changed
%             the messages by less than 0.0001 in all), 0 when MAXITER sweeps
%             ran without meeting it (NODEBEL is then of the last sweep).
%   Asking for NODEBEL alone gives exactly the same NODEBEL.
%
%   Messages start uniform. A sweep visits the nodes in order; each node sends
%   along its edges in the order of E, and every new message, normalised to
%   sum 1, is used at once by the nodes after it. Sweeps stop when the summed
%   absolute change of all messages falls below 0.0001, or after MAXITER. On
%   a tree the beliefs are the exact normalised max-marginals. All in the
%   probability domain: a message or belief that sums to 0 becomes NaN. Pick
%   a labelling with [~, y] = max (NODEBEL, [], 2). Ctrl-C stops the call
%   between two sweeps, with the error Orvel:MaxMarg_Loopy:interrupted.
%
%   Threads: sweeps run on up to ORVEL_NUM_THREADS threads (read at each
%   call; unset, the cores available), with the same bits as on one thread;
%   models too small to gain run on one.
%
%   Nothing is written in place. Errors:
%     Orvel:MaxMarg_Loopy:notInt32 with the fixed message
%     "edgeEnds, nStates, V, E, maxIter must be int32"  arguments 3 to 7
%     Orvel:MaxMarg_Loopy:tooFewArguments       fewer than seven arguments
%     Orvel:MaxMarg_Loopy:tooManyOutputs        more than three outputs
%     Orvel:MaxMarg_Loopy:dimensionTooLarge     a dimension above 2^31-1
%     Orvel:MaxMarg_Loopy:edgeEndsTransposed    warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:MaxMarg_Loopy:notRealDouble         NODEPOT or EDGEPOT not real double
%     Orvel:MaxMarg_Loopy:tooFewElements        EDGEPOT, EDGEENDS, NSTATES, V or E
%                                               smaller than its shape
%     Orvel:MaxMarg_Loopy:nodePotTransposed     NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:MaxMarg_Loopy:nodeOutOfRange        an end node outside 1..nNodes
%     Orvel:MaxMarg_Loopy:stateCountOutOfRange  an NSTATES entry outside 1..maxState
%     Orvel:MaxMarg_Loopy:notIncidence          V, E not the index of EDGEENDS
%     Orvel:MaxMarg_Loopy:emptyArgument         MAXITER empty
%     Orvel:MaxMarg_Loopy:interrupted           stopped by Ctrl-C; no result
%
%   Example: a chain of three nodes with two states and Potts edges
%     edgeEnds = int32 ([1 2; 2 3]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
%     nodePot = [0.9 0.1; 0.5 0.5; 0.3 0.7];
%     edgePot = repmat ([2 1; 1 2], [1 1 2]);
%     [bel, sweeps, converged] = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, ...
%                                                     int32 ([2 2 2]), V, E, int32 (50));
%     [~, y] = max (bel, [], 2)
%     fprintf ('%d sweeps, converged: %d\n', sweeps, converged);
%
%   See also Orvel_MaxMarg_TreeWeighted, Orvel_buildIncidence, Orvel_scoreLabeling,
%   Orvel_reduceObserved.

function varargout = Orvel_MaxMarg_Loopy (varargin)
  error ('Orvel:notBuilt', 'Orvel_MaxMarg_Loopy is not built: run orvel_build or the CMake build');
end
