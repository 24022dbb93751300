function check_help (folder, stubFolder)
  % Every plug-in, called by name, runs from a MEX file in
  % FOLDER and shows its help there: the call form, the class message among
  % the errors, and an example that runs (one that uses the caller's own
  % variables or functions, e.g. a training loop, is only shown). STUBFOLDER
  % is the repository's toolbox/, to tell a missing stub from one that did
  % not land beside its plug-in. All faults are listed before the check fails.
  names = {'Orvel_buildIncidence', 'Orvel_scoreLabeling', 'Orvel_reduceObserved', ...
           'Orvel_MaxMarg_Loopy', 'Orvel_MaxMarg_TreeWeighted', 'Orvel_MinSum_TreeWeighted', ...
           'Orvel_MinSum_Loopy', 'Orvel_Cond_featurePots', ...
           'Orvel_Cond_LossGrad', 'Orvel_Cond_PseudoLoss', 'Orvel_Cond_PseudoObjective', ...
           'Orvel_Move_Expand', 'Orvel_Move_ExpandShrink', 'Orvel_Move_CutWeights', ...
           'Orvel_Move_Cut', 'Orvel_Move_AlphaExpansion', 'Orvel_Move_ExpandShrinkLoop', ...
           'Orvel_Marg_Loopy'};
  faults = {};
  for k = 1:numel (names)
    name = names{k};
    if (exist (name) != 3)
      faults{end+1} = sprintf ('%s is not built', name);
      continue;
    end
    where = fileparts (which (name));
    if (! strcmp (canonicalize_file_name (where), canonicalize_file_name (folder)))
      faults{end+1} = sprintf ('%s runs from %s, not from %s', name, which (name), folder);
      continue;
    end
    text = get_help_text (name);
    if (isempty (strtrim (text)))
      if (exist (fullfile (stubFolder, [name '.m']), 'file'))
        faults{end+1} = sprintf ('%s: its help stub is not beside %s', name, which (name));
      else
        faults{end+1} = sprintf ('%s has no help stub %s.m in %s', name, name, stubFolder);
      end
      continue;
    end
    if (isempty (regexp (text, [name '\s*\('], 'once')))
      faults{end+1} = sprintf ('%s: the help shows no call form "%s (...)"', name, name);
    end
    if (isempty (strfind (text, 'must be int32')))
      faults{end+1} = sprintf ('%s: the help lists no class error ("... must be int32")', name);
    end
    example = regexp (text, 'Example[^\n]*\n(.*?)(See also|$)', 'tokens', 'once');
    if (isempty (example))
      faults{end+1} = sprintf ('%s: the help has no example', name);
    else
      err = run_example (example{1});
      if (! isempty (err) && ! strcmp (err.identifier, 'Octave:undefined-function'))
        faults{end+1} = sprintf ('%s: the example of its help fails: %s', name, err.message);
      end
    end
  end
  if (! isempty (faults))
    error ('check_help:noHelp', '%s\n', faults{:});
  end
  printf ('all %d plug-ins show their help from %s\n', numel (names), folder);
end

function err = run_example (code)
  % In a workspace of its own, so that no example sees another's variables.
  err = [];
  try
    evalc (code);
  catch err
  end
end
