function check_toolbox_help (folder, pluginFolder)
  % The m-code layer as one install of it gives it: every function in the
  % family folders under FOLDER (a build's toolbox folder, or the installed
  % package's) runs from there, shows help with its call form and an
  % example, and that example runs as written in a workspace of its own;
  % `help orvel` lists every function of the layer and every plug-in in
  % PLUGINFOLDER (default FOLDER; the package's compiled files, the min-cut
  % binding among them, may run from there), and nothing else. All faults are listed
  % before the check fails.
  if (nargin < 2)
    pluginFolder = folder;
  end
  overview = get_help_text ('orvel');
  assert (~isempty (strtrim (overview)), 'help orvel shows nothing');
  names = {};
  families = dir (folder);
  families = families([families.isdir] & ~strncmp ({families.name}, '.', 1));
  for k = 1:numel (families)
    found = dir (fullfile (folder, families(k).name, '*.m'));
    names = [names, strrep({found.name}, '.m', '')];
  end
  assert (numel (names) > 0, 'no m-code functions in the family folders of %s', folder);
  plugins = dir (fullfile (pluginFolder, 'Orvel_*.mex'));
  faults = {};
  listed = @(name) ~isempty (regexp (overview, ['(^|\s)' name '\s'], 'once'));
  for k = 1:numel (plugins)
    name = strrep (plugins(k).name, '.mex', '');
    if (~listed (name))
      faults{end+1} = sprintf ('help orvel does not list the plug-in %s', name);
    end
  end
  for k = 1:numel (names)
    name = names{k};
    if (~listed (name))
      faults{end+1} = sprintf ('help orvel does not list %s', name);
    end
    where = canonicalize_file_name (which (name));
    under = @(f) strncmp (where, canonicalize_file_name (f), numel (canonicalize_file_name (f)));
    if (~under (folder) && ~under (pluginFolder))
      faults{end+1} = sprintf ('%s runs from "%s", not from under %s', name, which (name), folder);
      continue;
    end
    faults = [faults, help_faults(name, get_help_text (name))];
  end
  % ... and lists nothing that is not there.
  entries = regexp (overview, '(?m)^\s+((?:orvel|Orvel)_\w+)\s+-', 'tokens');
  for k = 1:numel (entries)
    if (~exist (entries{k}{1}))
      faults{end+1} = sprintf ('help orvel lists %s, which is not on the path', entries{k}{1});
    end
  end
  if (~isempty (faults))
    error ('check_toolbox_help:faults', '%s\n', faults{:});
  end
  printf ('all %d m-code functions show their help and run their examples from %s\n', numel (names), folder);
end
