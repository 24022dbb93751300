% ORVEL_MINSUM_TREEWEIGHTED  Lowest-energy labelling and a lower bound, by
%   sequential tree-reweighted min-sum message passing on energies.
%   [Y, ENERGY, BOUND, TRACE] = Orvel_MinSum_TreeWeighted (NODEENERGY, EDGETABLES,
%                       EDGETABLE, EDGEWEIGHT, EDGEENDS, NSTATES, V, E, MAXITER)
%   [...] = Orvel_MinSum_TreeWeighted (..., MAXITER, TOLERANCE)
%   [...] = Orvel_MinSum_TreeWeighted (..., MAXITER, TOLERANCE, PROGRESS)
%
%   The compact energy model (energies, never probabilities):
%   NODEENERGY  double, nNodes x maxState: energy of node n in state s; +Inf
%               forbids a state; never NaN or -Inf; each node keeps a state.
%   EDGETABLES  double, maxState x maxState x nTables, finite: shared tables.
%   EDGETABLE   int32, nEdges entries in 1..nTables: the table of each edge.
%   EDGEWEIGHT  double, nEdges entries, finite and >= 0. Edge e costs
%               EDGEWEIGHT(e) * EDGETABLES(s1, s2, EDGETABLE(e)) with its first
%               end in state s1 and its second in state s2. It is part of the
%               energy, not a tree weight: the decoder takes its chains' node
%               weights from the graph itself, so pass 1 for an unweighted
%               model, not the (nNodes-1)/nEdges of Orvel_MaxMarg_TreeWeighted.
%   EDGEENDS    int32, nEdges x 2: 1-based end nodes, two different nodes.
%   NSTATES     int32, nNodes entries in 1..maxState.
%   V, E        int32: the incidence index of EDGEENDS (Orvel_buildIncidence).
%   MAXITER     int32: the largest number of iterations (a forward and a
%               backward pass over the nodes); 0 or less runs none.
%   TOLERANCE   double scalar, finite and >= 0, optional (default 1e-7): the
%               stop rule below; 0 turns it off and runs MAXITER iterations.
%   PROGRESS    double scalar, optional (default 0): nonzero prints a line
%               per iteration as it ends, "Orvel_MinSum_TreeWeighted:
%               iteration I, energy E, bound B, T s" (T: seconds since the
%               call began), flushed at once.
%
%   Y           int32, nNodes x 1: the best labelling found (1-based states).
%   ENERGY      its energy in the model given (the energies as passed, nothing
%               shifted): lower is better.
%   BOUND       a lower bound on the energy of every labelling: ENERGY - BOUND
%               bounds how far Y can be from the optimum; the largest bound
%               of TRACE, exactly.
%   TRACE       double, one row per iteration run (at most MAXITER), 2 columns:
%               the lower energy of the two labellings its passes made, and
%               its bound. Asked for, it takes 16 bytes of scratch per
%               MAXITER.
%
%   Messages run along the monotone chains in node order, each normalised to
%   least entry 0; the bound never falls from one iteration to the next (up
%   to rounding), and on a tree it reaches the least energy. A run stops when
%   the bound rises by no more than TOLERANCE of itself, when ENERGY is within
%   TOLERANCE of BOUND, or after MAXITER iterations. Tables equal to a
%   function of |s1 - s2| that is constant beyond some distance (Potts,
%   truncated linear, truncated quadratic) are recognised once per call and
%   their messages cost O(maxState * band), with the bits of the general
%   message; linear and quadratic tables, truncated or not (an untruncated
%   5 (s1 - s2)^2 too), whose band is wider than 15 distances take a distance
%   transform, O(maxState), whose entries are never below the general
%   message's and above it by at most a few units in the last place; other
%   tables cost O(maxState^2) per message. Results are the same bits on every
%   run. Ctrl-C stops the call between iterations.
%
%   Threads: the passes run on up to ORVEL_NUM_THREADS threads (read at each
%   call; unset, the cores available), each node's turn after those of its
%   neighbours earlier in the pass, where the schedule says a team gains; the
%   results are the same bits for every thread count.
%
%   Nothing is written in place. Errors:
%     Orvel:MinSum_TreeWeighted:notInt32 with the fixed message
%     "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32"  arguments 3, 5 to 9
%     Orvel:MinSum_TreeWeighted:tooFewArguments   fewer than nine arguments
%     Orvel:MinSum_TreeWeighted:tooManyOutputs    more than four outputs
%     Orvel:MinSum_TreeWeighted:dimensionTooLarge  a dimension above 2^31-1
%     Orvel:MinSum_TreeWeighted:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:MinSum_TreeWeighted:notRealDouble     NODEENERGY, EDGETABLES, EDGEWEIGHT,
%                                                 TOLERANCE or PROGRESS
%     Orvel:MinSum_TreeWeighted:tableShape        EDGETABLES not maxState x maxState
%     Orvel:MinSum_TreeWeighted:tooFewElements    an argument smaller than its shape
%     Orvel:MinSum_TreeWeighted:nodeOutOfRange    an end node outside 1..nNodes
%     Orvel:MinSum_TreeWeighted:stateCountOutOfRange  an NSTATES entry outside 1..maxState
%     Orvel:MinSum_TreeWeighted:notIncidence      V, E not the index of EDGEENDS
%     Orvel:MinSum_TreeWeighted:tableOutOfRange   an EDGETABLE entry outside 1..nTables
%     Orvel:MinSum_TreeWeighted:badWeight         a weight negative, NaN or infinite
%     Orvel:MinSum_TreeWeighted:selfLoop          an edge from a node to itself
%     Orvel:MinSum_TreeWeighted:tableNotFinite    an Inf or NaN table entry
%     Orvel:MinSum_TreeWeighted:badNodeEnergy     a NaN or -Inf node energy
%     Orvel:MinSum_TreeWeighted:allForbidden      a node with every state +Inf
%     Orvel:MinSum_TreeWeighted:energyTooLarge    energies past 2^900
%     Orvel:MinSum_TreeWeighted:emptyArgument     MAXITER, TOLERANCE or PROGRESS empty
%     Orvel:MinSum_TreeWeighted:badTolerance      TOLERANCE negative, NaN or Inf
%     Orvel:MinSum_TreeWeighted:interrupted       stopped by Ctrl-C
%
%   Example: a 3x3 grid, 4 labels, one truncated linear table, weights 1 and 2
%     edgeEnds = int32 ([1 2; 2 3; 4 5; 5 6; 7 8; 8 9; 1 4; 4 7; 2 5; 5 8; 3 6; 6 9]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (9));
%     nodeEnergy = mod (magic (9), 7);
%     nodeEnergy = nodeEnergy(:, 1:4);
%     [a, b] = ndgrid (1:4);
%     table = 5 * min (abs (a - b), 2);
%     weight = [ones(6, 1); 2 * ones(6, 1)];
%     [y, energy, bound] = Orvel_MinSum_TreeWeighted (nodeEnergy, table, ...
%         int32 (ones (12, 1)), weight, edgeEnds, int32 (4 * ones (9, 1)), V, E, int32 (50))
%
%   See also Orvel_MinSum_Loopy, orvel_energy_model, orvel_compact_energy.

function varargout = Orvel_MinSum_TreeWeighted (varargin)
  error ('Orvel:notBuilt', 'Orvel_MinSum_TreeWeighted is not built: run orvel_build or the CMake build');
end
