function check_readme (sources, root, toolbox, octave)
  % Runs every ```octave block of the documents SOURCES (a file, a folder
  % whose *.md files are read at run time, or a cell of both), each block in
  % a fresh OCTAVE (octave-cli) started in the repository root ROOT, as a
  % user who pastes it would; a block's path line addpath ('build/toolbox')
  % is pointed at TOOLBOX, the build under test. A block fails when Octave
  % exits non-zero or prints "error:". All failing blocks are listed, each
  % with its file, its first line and Octave's output.
  if (~iscell (sources))
    sources = {sources};
  end
  files = {};
  for k = 1:numel (sources)
    if (isfolder (sources{k}))
      found = dir (fullfile (sources{k}, '*.md'));
      files = [files, cellfun(@(n) fullfile (sources{k}, n), {found.name}, 'UniformOutput', false)];
    else
      files{end+1} = sources{k};
    end
  end
  faults = {};
  nBlocks = 0;
  for f = 1:numel (files)
    [blocks, starts] = octave_blocks (files{f});
    nBlocks = nBlocks + numel (blocks);
    for b = 1:numel (blocks)
      out = run_block (blocks{b}, root, toolbox, octave);
      if (~isempty (out))
        faults{end+1} = sprintf ('%s, block at line %d:\n%s', files{f}, starts(b), out);
      end
    end
  end
  assert (nBlocks > 0, 'no ```octave blocks in %s', strjoin (files, ', '));
  if (~isempty (faults))
    error ('check_readme:fails', '%d of %d blocks fail:\n%s', numel (faults), nBlocks, ...
           strjoin (faults, "\n"));
  end
  printf ('all %d ```octave blocks of %d documents run\n', nBlocks, numel (files));
end

function [blocks, starts] = octave_blocks (file)
  lines = strsplit (fileread (file), "\n");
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
  if (inBlock)
    error ('check_readme:unclosed', 'the ```octave block from line %d of %s has no closing ```', ...
           starts(end), file);
  end
end

% Octave's output when the block fails, empty when it runs.
function out = run_block (block, root, toolbox, octave)
  code = strrep (block, "'build/toolbox'", ["'" toolbox "'"]);
  script = [tempname(), '.m'];
  fid = fopen (script, 'w');
  fputs (fid, code);
  fclose (fid);
  command = sprintf ('cd "%s" && "%s" --norc --no-history --no-window-system "%s" 2>&1', ...
                     root, octave, script);
  [status, out] = system (command);
  delete (script);
  if (status ~= 0 || ~isempty (regexp (out, '(^|\n)error: (?!ignoring const execution_exception)', 'once')))
    out = sprintf ('(status %d)\n%s', status, out);
  else
    out = '';
  end
end
