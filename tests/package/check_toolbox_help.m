function check_toolbox_help (folder, pluginFolder, readme)
  % The m-code layer as one install of it gives it: every function in the
  % family folders under FOLDER (a build's toolbox folder, or the installed
  % package's) runs from there, shows help with its call form and an
  % example, and that example runs as written in a workspace of its own.
  % `help orvel` lists what a user calls above its "Internal:" heading
  % (every plug-in Orvel_* in PLUGINFOLDER, default FOLDER, among them) and
  % below it the helpers that several families share, the entry points of
  % workers and servers and the compiled helpers (orvel_*); each function of
  % the layer is in one of the two parts, and nothing else is listed (a
  % family's private/ helpers, which only that family calls, are not). Given README, the
  % user part names exactly the functions of the README's table. All
  % faults are listed before the check fails.
  if (nargin < 2 || isempty (pluginFolder))
    pluginFolder = folder;
  end
  overview = get_help_text ('orvel');
  assert (~isempty (strtrim (overview)), 'help orvel shows nothing');
  split = regexp (overview, '(?m)^\s*Internal:', 'once');
  assert (~isempty (split), 'help orvel has no "Internal:" heading');
  userPart = overview(1:split-1);
  internalPart = overview(split:end);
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
  listedIn = @(part, name) ~isempty (regexp (part, ['(^|\s)' name '\s'], 'once'));
  for k = 1:numel (plugins)
    name = strrep (plugins(k).name, '.mex', '');
    if (~listedIn (userPart, name))
      faults{end+1} = sprintf ('help orvel does not list the plug-in %s above "Internal:"', name);
    end
  end
  helpers = dir (fullfile (pluginFolder, 'orvel_*.mex'));
  for k = 1:numel (helpers)
    name = strrep (helpers(k).name, '.mex', '');
    if (~listedIn (internalPart, name) || listedIn (userPart, name))
      faults{end+1} = sprintf ('help orvel does not list the compiled helper %s below "Internal:" alone', name);
    end
  end
  for k = 1:numel (names)
    name = names{k};
    inUser = listedIn (userPart, name);
    inInternal = listedIn (internalPart, name);
    if (inUser == inInternal)
      faults{end+1} = sprintf ('help orvel lists %s %s', name, ...
                               merge (inUser, 'in both parts', 'in neither part'));
    end
    where = canonicalize_file_name (which (name));
    under = @(f) strncmp (where, canonicalize_file_name (f), numel (canonicalize_file_name (f)));
    if (~under (folder) && ~under (pluginFolder))
      faults{end+1} = sprintf ('%s runs from "%s", not from under %s', name, which (name), folder);
      continue;
    end
    faults = [faults, help_faults(name, get_help_text (name))];
  end
  if (nargin >= 3)
    inTable = regexp (fileread (readme), '(?m)^\| `((?:orvel|Orvel)_\w+)`', 'tokens');
    inTable = unique (cellfun (@(c) c{1}, inTable, 'UniformOutput', false));
    inUser = regexp (userPart, '(?m)^\s+((?:orvel|Orvel)_\w+)\s+-', 'tokens');
    inUser = unique (cellfun (@(c) c{1}, inUser, 'UniformOutput', false));
    for name = setdiff (inUser, inTable)
      faults{end+1} = sprintf ('help orvel lists %s for users; the README''s table does not', name{1});
    end
    for name = setdiff (inTable, inUser)
      faults{end+1} = sprintf ('the README''s table lists %s; help orvel does not, above "Internal:"', ...
                               name{1});
    end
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
