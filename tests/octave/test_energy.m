1;
% The energy-domain decoders in the host, and the converters between the
% dense probability model and the compact energy model.

function [least, best] = enumerate (nodeEnergy, tables, edgeTable, weight, edgeEnds, nStates)
  % The least energy over every labelling, by enumeration.
  n = numel (nStates);
  least = Inf;
  y = ones (n, 1);
  while (true)
    e = orvel_compact_energy (nodeEnergy, tables, edgeTable, weight, edgeEnds, y);
    if (e < least)
      least = e; best = y;
    end
    k = 1;
    while (k <= n && y(k) == nStates(k))
      y(k) = 1; k = k + 1;
    end
    if (k > n), return; end
    y(k) = y(k) + 1;
  end
end

rand ("seed", 3);
% A dense probability model on a 6-node tree, 3 states, some nodes with 2.
edgeEnds = int32 ([1 2; 2 3; 2 4; 5 4; 4 6]);
nStates = int32 ([3 2 3 3 2 3]);
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (6));
nodePot = rand (6, 3) + 0.1;
edgePot = rand (3, 3, 5) + 0.1;
edgePot(:, :, 4) = edgePot(:, :, 2);              % two edges share a table
[nodeEnergy, tables, edgeTable, weight] = orvel_energy_model (nodePot, edgePot, edgeEnds, nStates);
assert (size (tables, 3), 4);
assert (edgeTable(4), edgeTable(2));
least = enumerate (nodeEnergy, tables, edgeTable, weight, edgeEnds, nStates);
args = {nodeEnergy, tables, edgeTable, weight, edgeEnds, nStates, V, E, int32(100)};
[y, energy, bound, trace] = Orvel_MinSum_TreeWeighted (args{:});
assert (class (y), "int32");
assert (size (y), [6 1]);
assert (energy, least, 1e-12);
assert (bound, least, 1e-9);
% The two models agree on the energy of a labelling.
assert (energy, -Orvel_scoreLabeling (y, nodePot, edgePot, edgeEnds), 1e-12);
assert (energy, orvel_compact_energy (args{1:5}, y), 1e-12);
assert (size (trace, 2), 2);
assert (bound, max (trace(:, 2)));
assert (all (trace(:, 1) >= energy));
[y2, energy2, trace2] = Orvel_MinSum_Loopy (args{:});
assert (energy2, least, 1e-12);
assert (size (trace2, 2), 2);
% Fewer outputs give the same labelling.
assert (Orvel_MinSum_TreeWeighted (args{:}), y);
assert (Orvel_MinSum_Loopy (args{:}), y2);
% The stop tolerance: 1e-7 is the default to the bit; 0 runs every iteration.
[yt, energyt, boundt, tracet] = Orvel_MinSum_TreeWeighted (args{:}, 1e-7);
assert (isequal (yt, y) && isequal (energyt, energy) && isequal (boundt, bound) && isequal (tracet, trace));
[~, ~, trace0] = Orvel_MinSum_Loopy (args{:}, 0);
assert (size (trace0, 1), 100);
[~, energy0, bound0, trace0] = Orvel_MinSum_TreeWeighted (args{:}, 0);
assert (size (trace0, 1), 100);
assert ([energy0 bound0], [least least], 1e-9);
assert (bound0, max (trace0(:, 2)));

% A loopy grid with a forbidden state: never chosen; bound below every labelling.
edgeEnds = int32 ([1 2; 2 3; 4 5; 5 6; 1 4; 2 5; 3 6]);
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (6));
nodeEnergy = round (10 * rand (6, 3));
nodeEnergy(3, 2) = Inf;
[a, b] = ndgrid (1:3);
tables = cat (3, 4 * min (abs (a - b), 1), 3 * min ((a - b) .^ 2, 2));
edgeTable = int32 ([1 1 2 2 1 2 1]);
weight = [1 2 1 0 3 1 0.5];
nStates = int32 (3 * ones (6, 1));
least = enumerate (nodeEnergy, tables, edgeTable, weight, edgeEnds, nStates);
args = {nodeEnergy, tables, edgeTable, weight, edgeEnds, nStates, V, E, int32(50)};
[y, energy, bound] = Orvel_MinSum_TreeWeighted (args{:});
assert (y(3) != 2);
assert (bound <= least + 1e-9);
assert (energy >= least);
% Same bits on every run.
[yAgain, energyAgain, boundAgain, traceAgain] = Orvel_MinSum_TreeWeighted (args{:});
[~, ~, ~, trace] = Orvel_MinSum_TreeWeighted (args{:});
assert (isequal (yAgain, y) && isequal (energyAgain, energy) && isequal (boundAgain, bound));
assert (isequal (trace, traceAgain));

% No iteration: each node's least energy; an empty trace.
[y0, ~, ~, trace0] = Orvel_MinSum_TreeWeighted (args{1:8}, int32 (0));
[~, first] = min (nodeEnergy, [], 2);
assert (y0, int32 (first));
assert (size (trace0), [0 2]);

% Back to potentials at a temperature: the max-product decoder reads them.
[p, q] = orvel_potential_model (nodeEnergy, tables, edgeTable, weight, 2);
assert (p, exp (-nodeEnergy / 2));
assert (q(:, :, 3), exp (-tables(:, :, 2) / 2));
assert (size (q), [3 3 7]);

% The converter refuses what an energy table cannot hold.
expect_error (@() orvel_energy_model (nodePot, zeros (3, 3, 5), int32 ([1 2; 2 3; 2 4; 5 4; 4 6]), ...
                                      int32 ([3 2 3 3 2 3])), "Orvel:energy_model:badPotential");
expect_error (@() orvel_energy_model ([0.5 -1; 0.5 0.5], ones (2, 2), int32 ([1 2]), int32 ([2 2])), ...
              "Orvel:energy_model:badPotential", "nodePot: entry 3 is -1");
% ... but not an entry no node reads: node 1 has one state, so its -1 is
% never read and its energy is +Inf like any state beyond nStates.
ne = orvel_energy_model ([0.5 -1; 0.5 0.5], ones (2, 2), int32 ([1 2]), int32 ([1 2]));
assert (ne, [-log(0.5) Inf; -log(0.5) -log(0.5)]);
disp ("energy decoders: ok");
