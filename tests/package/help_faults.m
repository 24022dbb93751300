function faults = help_faults (name, text)
  % HELP_FAULTS  What is missing from the help TEXT of the function NAME: the
  % call form "NAME (...)" (in any case) and an example ("Example" up to "See
  % also") that runs as written, in a workspace of its own, unless its heading
  % says it is not run. A cell of messages, empty when the help is complete.
  faults = {};
  if (isempty (regexpi (text, [name '\s*\('], 'once')))
    faults{end+1} = sprintf ('%s: the help shows no call form "%s (...)"', name, name);
  end
  example = regexp (text, 'Example([^\n]*)\n(.*?)(See also|$)', 'tokens', 'once');
  if (isempty (example))
    faults{end+1} = sprintf ('%s: the help has no example', name);
  elseif (isempty (strfind (example{1}, 'not run')))
    % An example that needs what no test machine has (servers of a cluster)
    % says so on its heading line ("... not run ...") and is only shown.
    err = run_example (example{2});
    if (~isempty (err))
      faults{end+1} = sprintf ('%s: the example of its help fails: %s', name, err.message);
    end
  end
end

function err = run_example (code)
  err = [];
  try
    evalc (code);
  catch err
  end
end
