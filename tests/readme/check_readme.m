function check_readme (readme, root, toolbox, octave)
  % Runs every ```octave block of the README at README, each in a fresh
  % OCTAVE (octave-cli) started in the repository root ROOT, as a user who
  % pastes it would; a block's path line addpath ('build/toolbox') is
  % pointed at TOOLBOX, the build under test. A block fails when Octave
  % exits non-zero or prints "error:". All failing blocks are listed, each
  % with its first line in the README and Octave's output.
  text = fileread (readme);
  lines = strsplit (text, "\n");
  blocks = {};
  starts = [];
  inBlock = false;
  for k = 1:numel (lines)
    line = lines{k};
    if (~inBlock && ~isempty (regexp (line, '^```octave\s*$', 'once')))
      inBlock = true;
      body = {};
      starts(end+1) = k + 1;
    elseif (inBlock && ~isempty (regexp (line, '^```\s*$', 'once')))
      inBlock = false;
      blocks{end+1} = strjoin (body, "\n");
    elseif (inBlock)
      body{end+1} = line;
    end
  end
  assert (~inBlock, 'the ```octave block from line %d of %s has no closing ```', starts(end), readme);
  assert (numel (blocks) > 0, 'no ```octave blocks in %s', readme);
  faults = {};
  for b = 1:numel (blocks)
    code = strrep (blocks{b}, "'build/toolbox'", ["'" toolbox "'"]);
    script = [tempname(), '.m'];
    fid = fopen (script, 'w');
    fputs (fid, code);
    fclose (fid);
    command = sprintf ('cd "%s" && "%s" --norc --no-history --no-window-system "%s" 2>&1', ...
                       root, octave, script);
    [status, out] = system (command);
    delete (script);
    if (status ~= 0 || ~isempty (regexp (out, '(^|\n)error: (?!ignoring const execution_exception)', 'once')))
      faults{end+1} = sprintf ('block at line %d (status %d):\n%s', starts(b), status, out);
    end
  end
  if (~isempty (faults))
    error ('check_readme:fails', '%d of %d README blocks fail:\n%s', numel (faults), ...
           numel (blocks), strjoin (faults, "\n"));
  end
  printf ('all %d ```octave blocks of %s run\n', numel (blocks), readme);
end
