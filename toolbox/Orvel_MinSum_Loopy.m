% ORVEL_MINSUM_LOOPY  Low-energy labelling by min-sum loopy belief propagation
%   on energies.
%   [Y, ENERGY, TRACE] = Orvel_MinSum_Loopy (NODEENERGY, EDGETABLES, EDGETABLE,
%                                  EDGEWEIGHT, EDGEENDS, NSTATES, V, E, MAXITER)
%   [...] = Orvel_MinSum_Loopy (..., MAXITER, TOLERANCE)
%   [...] = Orvel_MinSum_Loopy (..., MAXITER, TOLERANCE, PROGRESS)
%
%   The arguments are those of Orvel_MinSum_TreeWeighted: the compact energy
%   model (NODEENERGY nNodes x maxState, +Inf for a forbidden state; shared
%   finite EDGETABLES maxState x maxState x nTables; per edge an int32 table
%   number EDGETABLE and a weight EDGEWEIGHT >= 0; EDGEENDS, NSTATES, V, E) and
%   the largest number of iterations MAXITER (int32), and optionally the stop
%   TOLERANCE (double, finite and >= 0, default 1e-7; 0 runs MAXITER
%   iterations), and PROGRESS (double, default 0; nonzero prints a line per
%   iteration as it ends: iteration, energy, largest message change and
%   seconds, as Orvel_MinSum_TreeWeighted prints its bound).
%
%   Y           int32, nNodes x 1: the best labelling found (1-based states).
%   ENERGY      its energy in the model given (the energies as passed, nothing
%               shifted): lower is better.
%   TRACE       double, one row per iteration run (at most MAXITER), 2 columns:
%               the lower energy of the two labellings its passes made, and
%               the largest change of a message entry. Asked for, it takes 16
%               bytes of scratch per MAXITER.
%
%   Each iteration is a forward and a backward pass over the nodes; a node's
%   message is the least over its states of its energy plus its other
%   incoming messages plus the edge energy, normalised to least entry 0. A
%   run stops when no message entry moves by more than TOLERANCE of the
%   largest entry, or after MAXITER iterations. Loopy messages give no lower
%   bound (Orvel_MinSum_TreeWeighted does). Recognised tables (Potts,
%   truncated linear, truncated quadratic; linear and quadratic ones by their
%   distance transforms) take the same fast messages as there. Ctrl-C stops
%   the call between iterations.
%
%   Threads: the passes run on up to ORVEL_NUM_THREADS threads (read at each
%   call; unset, the cores available), each node's turn after those of its
%   neighbours earlier in the pass, where the schedule says a team gains; the
%   results are the same bits for every thread count.
%
%   Nothing is written in place. Errors:
%     Orvel:MinSum_Loopy:notInt32 with the fixed message
%     "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32"  arguments 3, 5 to 9
%     Orvel:MinSum_Loopy:tooFewArguments, tooManyOutputs (more than three),
%     notRealDouble, tableShape, tooFewElements, nodeOutOfRange,
%     stateCountOutOfRange, notIncidence, tableOutOfRange, badWeight,
%     selfLoop, tableNotFinite, badNodeEnergy, allForbidden, energyTooLarge,
%     emptyArgument, badTolerance,
%     interrupted: as for Orvel_MinSum_TreeWeighted.
%
%   Example: a chain of 5 nodes, 3 labels, a Potts table
%     edgeEnds = int32 ([1 2; 2 3; 3 4; 4 5]);
%     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (5));
%     nodeEnergy = [0 2 2; 2 0 2; 2 2 0; 0 2 2; 0 1 2];
%     potts = 1 - eye (3);
%     [y, energy] = Orvel_MinSum_Loopy (nodeEnergy, potts, int32 (ones (4, 1)), ...
%         ones (4, 1), edgeEnds, int32 (3 * ones (5, 1)), V, E, int32 (20))
%
%   See also Orvel_MinSum_TreeWeighted, orvel_energy_model, orvel_compact_energy.

function varargout = Orvel_MinSum_Loopy (varargin)
  error ('Orvel:notBuilt', 'Orvel_MinSum_Loopy is not built: run orvel_build or the CMake build');
end
