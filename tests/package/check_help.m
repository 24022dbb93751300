function check_help (folder, stubFolder)
  % Every plug-in, called by name, runs from a MEX file in
  % FOLDER and shows its help there: the call form, the class message among
  % the errors, and an example that runs as written. STUBFOLDER
  % is the repository's toolbox/, to tell a missing stub from one that did
  % not land beside its plug-in. All faults are listed before the check fails.
  names = {'Orvel_buildIncidence', 'Orvel_scoreLabeling', 'Orvel_reduceObserved', ...
           'Orvel_MaxMarg_Loopy', 'Orvel_MaxMarg_TreeWeighted', 'Orvel_MinSum_TreeWeighted', ...
           'Orvel_MinSum_Loopy', 'Orvel_Cond_featurePots', ...
           'Orvel_Cond_LossGrad', 'Orvel_Cond_FeatureCounts', 'Orvel_Cond_PseudoLoss', ...
           'Orvel_Cond_PseudoObjective', ...
           'Orvel_Move_Expand', 'Orvel_Move_ExpandShrink', 'Orvel_Move_CutWeights', ...
           'Orvel_Move_Cut', 'Orvel_Move_AlphaExpansion', 'Orvel_Move_ExpandShrinkLoop', ...
           'Orvel_Marg_Loopy', 'Orvel_Marg_TreeWeighted', 'orvel_maxflow', 'orvel_energies', 'orvel_bad_potential'};
  % These take no int32 argument, so they have no class error to list.
  noInt32 = {'orvel_energies', 'orvel_bad_potential'};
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
    faults = [faults, help_faults(name, text)];
    if (isempty (strfind (text, 'must be int32')) && ! any (strcmp (name, noInt32)))
      faults{end+1} = sprintf ('%s: the help lists no class error ("... must be int32")', name);
    end
  end
  if (! isempty (faults))
    error ('check_help:noHelp', '%s\n', faults{:});
  end
  printf ('all %d plug-ins show their help from %s\n', numel (names), folder);
end
