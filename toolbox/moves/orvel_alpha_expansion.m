function [y, energy, trace] = orvel_alpha_expansion (varargin)
  % ORVEL_ALPHA_EXPANSION  Decode a pairwise model by expansion moves.
  %   [Y, ENERGY, TRACE] = ORVEL_ALPHA_EXPANSION (NODEPOT, EDGEPOT, EDGEENDS)
  %   [...] = ORVEL_ALPHA_EXPANSION (NODEPOT, EDGEPOT, EDGEENDS, Y0, OPTS)
  %   [...] = ORVEL_ALPHA_EXPANSION (MODEL, Y0, OPTS)
  %
  %   Sweeps over the states s = 1..maxState; each move lets every node take
  %   s or keep its state, solved as a minimum cut. A move is kept only when
  %   it lowers the energy sum(-log potentials), so the energy never rises;
  %   decoding ends when no move can lower it (a move is not repeated on a
  %   labelling where it cannot succeed). For metric edge energies (Potts,
  %   for one) every move is an exact minimum cut, and on Potts models the
  %   result lies within a factor 2 of the optimum. Edges whose move is not
  %   cuttable (w < 0) are left out of that cut. The whole loop runs in one
  %   call of the plug-in Orvel_Move_AlphaExpansion, on one s-t graph; it
  %   gives the labelling, energy and trace of the same loop written in
  %   m-code one plug-in call per step (the tests' reference,
  %   tests/octave/reference/orvel_alpha_expansion_mcode.m), bit for bit.
  %
  %   NODEPOT   double, nNodes x maxState, entries in (0, Inf).
  %   EDGEPOT   double, maxState x maxState x nEdges, entries in (0, Inf).
  %   EDGEENDS  int32, nEdges x 2, 1-based end nodes.
  %   MODEL     the compact energy model instead, a struct: nodeEnergy
  %             (nNodes x maxState, +Inf forbids a state), edgeTables
  %             (maxState x maxState x K, finite), edgeTable (int32, table
  %             of each edge in 1..K), edgeWeight (each >= 0), edgeEnds. The
  %             energy of edge e is edgeWeight(e) * edgeTables(s1, s2,
  %             edgeTable(e)); no table per edge is needed.
  %   Y0        start labelling (default: each node's largest potential, or
  %             smallest node energy).
  %   OPTS      struct: maxSweeps (default 100), verbose (print the energy
  %             and the time so far as each sweep ends; default false),
  %             shift (added to every energy printed and reported; default
  %             0: pass the third output of orvel_potentials when the
  %             potentials came from it, and the energies are those of your
  %             own energies), truncate (default false: an edge whose move
  %             term a cut cannot carry, in a non-metric model, is left out
  %             of the cut; true: the larger of its E(1,2), E(2,1) is raised
  %             until the cut carries it, which often reaches lower energies
  %             there; either way a move is made only when it lowers the
  %             energy).
  %
  %   Y         int32 nNodes x 1 labels; ENERGY its energy, lower is better:
  %             sum(-log potentials) of Y plus OPTS.shift, or with MODEL
  %             the compact model's energy of Y.
  %   TRACE     struct: moves (energy after each move tried), sweeps (the
  %             start energy, then the energy after each sweep), both kept
  %             by adding each move's energy change, in the same energy.
  %
  %   Every node is taken to have all maxState states. Ctrl-C stops the
  %   loop between two moves (error Orvel:Move_AlphaExpansion:interrupted).
  %
  %   Example: the energy of your own energies, through orvel_potentials
  %     nodeEnergy = [765 800; 790 770; 900 760];
  %     edgeEnergy = repmat ([0 40; 40 0], [1 1 2]);
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     [nodePot, edgePot, shift] = orvel_potentials (nodeEnergy, edgeEnergy);
  %     [y, energy] = orvel_alpha_expansion (nodePot, edgePot, edgeEnds, [], ...
  %                                          struct ('shift', shift))
  %     orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y)   % the same, to rounding
  %
  %   See also orvel_expand_shrink, Orvel_Move_AlphaExpansion.
  [y, energy, trace] = orvel_move_loop ('orvel_alpha_expansion', 'alpha-expansion', @Orvel_Move_AlphaExpansion, varargin);
end
