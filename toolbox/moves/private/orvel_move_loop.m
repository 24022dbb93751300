function [y, energy, trace] = orvel_move_loop (name, label, loop, args)
  % ORVEL_MOVE_LOOP  The calling forms of orvel_alpha_expansion and
  %   orvel_expand_shrink over their compiled loop LOOP (a plug-in handle):
  %   ARGS is {NODEPOT, EDGEPOT, EDGEENDS [, Y0 [, OPTS]]} or
  %   {MODEL [, Y0 [, OPTS]]} with MODEL the compact energy model, a struct
  %   with fields nodeEnergy, edgeTables, edgeTable, edgeWeight, edgeEnds.
  %   NAME names the caller in its messages. OPTS.truncate (alpha-expansion
  %   only) and OPTS.verbose are passed on as the loop's trailing flags; the
  %   loop prints a line as each sweep ends; OPTS.shift is passed on and
  %   added by the loop to every energy it prints and returns. LABEL is kept for callers that name the moves. Errors of
  %   its own: Orvel:moves:tooFewArguments, and the class checks of
  %   orvel_check_classes under NAME's identifiers (notRealDouble, notInt32,
  %   notNumeric, notStruct, missingField for a field MODEL lacks).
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
  % The loops' trailing flags: truncate (alpha-expansion only) and verbose,
  % whose lines the plug-in prints as each sweep ends.
  extra = {isfield(opts, 'truncate') && logical(opts.truncate), ...
           isfield(opts, 'verbose') && logical(opts.verbose)};
  % Potentials made by orvel_potentials lost its SHIFT: given back, the loop
  % reports (and prints) the energies of the user's own energies.
  if (isfield (opts, 'shift'))
    extra{end + 1} = double (opts.shift);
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
    [y, energy, moves, sweeps] = loop (m.nodeEnergy, m.edgeTables, m.edgeTable, m.edgeWeight, ...
                                       m.edgeEnds, int32 (y(:)), maxSweeps, extra{:});
  else
    orvel_check_classes (name, 'nodePot', args{1}, 'double', 'edgePot', args{2}, 'double', ...
                         'edgeEnds', args{3}, 'int32');
    if (isempty (y))
      [~, y] = max (args{1}, [], 2);
    end
    [y, energy, moves, sweeps] = loop (args{1}, args{2}, args{3}, int32 (y(:)), maxSweeps, extra{:});
  end
  trace = struct ('moves', moves, 'sweeps', sweeps);
end
