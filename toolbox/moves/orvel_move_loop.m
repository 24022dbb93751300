function [y, energy, trace] = orvel_move_loop (name, label, loop, args)
  % ORVEL_MOVE_LOOP  The calling forms of orvel_alpha_expansion and
  %   orvel_expand_shrink over their compiled loop LOOP (a plug-in handle):
  %   ARGS is {NODEPOT, EDGEPOT, EDGEENDS [, Y0 [, OPTS]]} or
  %   {MODEL [, Y0 [, OPTS]]} with MODEL the compact energy model, a struct
  %   with fields nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds.
  %   NAME names the caller in its messages, LABEL its moves in the verbose
  %   lines. Errors of its own: Orvel:moves:tooFewArguments, and the class
  %   checks of orvel_check_classes under NAME's identifiers (notRealDouble,
  %   notInt32, notNumeric, notStruct, missingField for a field MODEL lacks).
  %
  %   Example: the compiled expansion loop through its calling forms
  %     nodePot = [0.9 0.1; 0.6 0.4; 0.2 0.8];
  %     edgePot = repmat ([2 1; 1 2], [1 1 2]);
  %     [y, energy] = orvel_move_loop ('my_loop', 'alpha-expansion', @Orvel_Move_AlphaExpansion, ...
  %                                    {nodePot, edgePot, int32([1 2; 2 3])})
  compact = numel (args) >= 1 && isstruct (args{1});
  nModel = 3;
  if (compact)
    nModel = 1;
  end
  if (numel (args) < nModel)
    error ('Orvel:moves:tooFewArguments', '%s takes a model: NODEPOT, EDGEPOT, EDGEENDS or a compact model struct', name);
  end
  y = [];
  opts = struct ();
  if (numel (args) > nModel)
    y = args{nModel + 1};
  end
  if (numel (args) > nModel + 1)
    opts = args{nModel + 2};
  end
  orvel_check_classes (name, 'y0', y, 'numeric?', 'opts', opts, 'struct?');
  maxSweeps = int32 (100);
  if (isfield (opts, 'maxSweeps'))
    maxSweeps = int32 (opts.maxSweeps);
  end
  if (compact)
    m = args{1};
    orvel_check_classes (name, 'model', m, 'struct:nodeEnergy,edgeTables,edgeTable,edgeWeight,edgeEnds');
    orvel_check_classes (name, 'model.nodeEnergy', m.nodeEnergy, 'double', ...
                         'model.edgeTables', m.edgeTables, 'double', ...
                         'model.edgeTable', m.edgeTable, 'int32', ...
                         'model.edgeWeight', m.edgeWeight, 'double', ...
                         'model.edgeEnds', m.edgeEnds, 'int32');
    if (isempty (y))
      [~, y] = min (m.nodeEnergy, [], 2);
    end
    [y, energy, moves, sweeps] = loop (m.nodeEnergy, m.edgeTables, m.edgeEnds, int32 (y(:)), ...
                                       maxSweeps, m.edgeTable, m.edgeWeight);
  else
    orvel_check_classes (name, 'nodePot', args{1}, 'double', 'edgePot', args{2}, 'double', ...
                         'edgeEnds', args{3}, 'int32');
    if (isempty (y))
      [~, y] = max (args{1}, [], 2);
    end
    [y, energy, moves, sweeps] = loop (args{1}, args{2}, args{3}, int32 (y(:)), maxSweeps);
  end
  % Potentials made by orvel_potentials lost its SHIFT: given back, the
  % energies are those of the user's own energies.
  if (isfield (opts, 'shift'))
    energy = energy + opts.shift;
    moves = moves + opts.shift;
    sweeps = sweeps + opts.shift;
  end
  trace = struct ('moves', moves, 'sweeps', sweeps);
  if (isfield (opts, 'verbose') && opts.verbose)
    for k = 2:numel (sweeps)
      fprintf ('  %s sweep %d: energy %.3f\n', label, k - 1, sweeps(k));
    end
  end
end
