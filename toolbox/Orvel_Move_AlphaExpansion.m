% ORVEL_MOVE_ALPHAEXPANSION  Decode a pairwise model by expansion moves, the whole loop compiled.
%   [Y, ENERGY, MOVEENERGIES, SWEEPENERGIES] = Orvel_Move_AlphaExpansion (NODEPOT, EDGEPOT, EDGEENDS, Y0, MAXSWEEPS)
%   [...] = Orvel_Move_AlphaExpansion (NODEENERGY, EDGETABLES, EDGETABLE, EDGEWEIGHT, EDGEENDS, Y0, MAXSWEEPS)
%   [...] = Orvel_Move_AlphaExpansion (..., TRUNCATE, VERBOSE, SHIFT)
%
%   Each sweep tries the states s = 1..maxState in order; the move of s lets
%   every node take s or keep its state. It is built from the model
%   (Orvel_Move_Expand's tables in energies), folded (Orvel_Move_CutWeights)
%   and cut (Orvel_Move_Cut) on one s-t graph kept for the whole call, and
%   made only when it lowers the energy and changes some node. A state whose
%   move failed on the current labelling, or was just made with an exact cut
%   (no edge left out), is skipped until another move succeeds. The loop ends
%   after a sweep in which every state is skipped or fails, or after
%   MAXSWEEPS sweeps. orvel_alpha_expansion is the usual way to call it.
%
%   Five arguments: a model in potentials, energies -log p.
%     NODEPOT     double, nNodes x maxState, entries in (0, Inf).
%     EDGEPOT     double, maxState x maxState x nEdges, entries in (0, Inf);
%                 repeated tables are found once per call.
%   Seven arguments: the compact energy model, in the order of the
%   energy-domain decoders and checked as there (every node with maxState
%   states). The earlier order (NODEENERGY, EDGETABLES, EDGEENDS, Y0,
%   MAXSWEEPS, EDGETABLE, EDGEWEIGHT) is still read: an int32 Y0 as argument
%   4 and a double EDGEWEIGHT as argument 7 tell it apart; any other call is
%   read, and its errors named, in the order above.
%     NODEENERGY  double, nNodes x maxState; +Inf forbids a state, NaN and
%                 -Inf are refused.
%     EDGETABLES  double, maxState x maxState x K, finite.
%     EDGETABLE   int32, nEdges entries in 1..K: the table of each edge.
%     EDGEWEIGHT  double, nEdges entries, finite and >= 0. The energy of edge
%                 e is EDGEWEIGHT(e) * EDGETABLES(s1, s2, EDGETABLE(e)); no
%                 edge joins a node to itself.
%   Both forms:
%     EDGEENDS    int32, nEdges x 2, 1-based end nodes.
%     Y0          int32, nNodes start states in 1..maxState, of finite energy.
%     MAXSWEEPS   int32: sweeps at most (none when <= 0).
%   Either form may end with the flags
%     TRUNCATE    logical or double scalar (default false). False: an edge
%                 whose move term a cut cannot carry (pair term
%                 E(1,2) + E(2,1) - E(1,1) - E(2,2) < 0, in a non-metric
%                 model) is left out of the cut. True: the larger of its
%                 E(1,2) and E(2,1) is raised until the cut carries it; the
%                 cut's energy is then nowhere below the model's and equal to
%                 it on the current labelling, and the move is made when the
%                 model's own energy falls. Non-metric models often end
%                 lower; metric ones give the same bits either way.
%     VERBOSE     logical or double scalar (default false): print a line as
%                 each sweep ends (sweep, energy, seconds since the call
%                 began), shown at once.
%     SHIFT       finite double scalar (default 0), added to every energy
%                 printed and returned (the shift orvel_potentials took off).
%
%   Y              int32 nNodes x 1, the labelling; ENERGY its energy.
%   MOVEENERGIES   the energy after each move tried, kept by adding each
%                  made move's energy change.
%   SWEEPENERGIES  the start energy, then the energy after each sweep.
%
%   Ctrl-C stops the loop between two moves. Errors (nothing is returned):
%     Orvel:Move_AlphaExpansion:notInt32 with the fixed message
%     "edgeEnds, y0, maxSweeps (and edgeTable) must be int32"
%                                                a class check of either form
%     Orvel:Move_AlphaExpansion:tooFewArguments  fewer than 5, or 7 with a compact model
%     Orvel:Move_AlphaExpansion:tooManyOutputs   more than four outputs
%     Orvel:Move_AlphaExpansion:dimensionTooLarge  a dimension above 2^31-1
%     Orvel:Move_AlphaExpansion:edgeEndsTransposed  warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Move_AlphaExpansion:notRealDouble    a table not real full double
%     Orvel:Move_AlphaExpansion:tooFewElements   a table or vector too short
%     Orvel:Move_AlphaExpansion:nodePotTransposed  NODEPOT maxState x nNodes (pass NODEPOT')
%     Orvel:Move_AlphaExpansion:nodeOutOfRange   an end node outside 1..nNodes
%     Orvel:Move_AlphaExpansion:labelOutOfRange  a start state outside 1..maxState
%     Orvel:Move_AlphaExpansion:emptyArgument    MAXSWEEPS is empty
%     Orvel:Move_AlphaExpansion:badPotential     a potential outside (0, Inf)
%     Orvel:Move_AlphaExpansion:tableShape       EDGETABLES not maxState x maxState x K
%     Orvel:Move_AlphaExpansion:badNodeEnergy    a NaN or -Inf node energy
%     Orvel:Move_AlphaExpansion:allForbidden     every state of a node is +Inf
%     Orvel:Move_AlphaExpansion:tableNotFinite   a table entry not finite
%     Orvel:Move_AlphaExpansion:tableOutOfRange  an EDGETABLE entry outside 1..K
%     Orvel:Move_AlphaExpansion:badWeight        a weight < 0 or not finite
%     Orvel:Move_AlphaExpansion:selfLoop         an edge of the compact model joins a node to itself
%     Orvel:Move_AlphaExpansion:energyTooLarge   energies whose sums could overflow
%     Orvel:Move_AlphaExpansion:forbiddenStart   Y0 puts a node in a forbidden state
%     Orvel:Move_AlphaExpansion:notFinite        a move's cut weights overflow a double
%     Orvel:Move_AlphaExpansion:badOption        TRUNCATE, VERBOSE or SHIFT not as above
%     Orvel:Move_AlphaExpansion:interrupted      stopped by Ctrl-C
%     Orvel:Move_AlphaExpansion:outOfMemory      no memory for the graph or the trace
%
%   Example:
%     nodePot = [0.9 0.1; 0.6 0.4; 0.2 0.8];
%     edgePot = repmat ([2 1; 1 2], [1 1 2]);
%     [y, energy] = Orvel_Move_AlphaExpansion (nodePot, edgePot, int32 ([1 2; 2 3]), ...
%                                              int32 ([1; 1; 2]), int32 (10))
%
%   See also orvel_alpha_expansion, Orvel_Move_ExpandShrinkLoop, Orvel_Move_Cut.

function varargout = Orvel_Move_AlphaExpansion (varargin)
  error ('Orvel:notBuilt', 'Orvel_Move_AlphaExpansion is not built: build Orvel with libmaxflow-dev installed');
end
