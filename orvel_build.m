function orvel_build (outDir)
  % ORVEL_BUILD  Compile the Orvel plug-ins and the min-cut binding with the host's mex command.
  %   ORVEL_BUILD () builds them into the toolbox folder beside this file.
  %   ORVEL_BUILD (OUTDIR) builds them into OUTDIR and copies the m-code
  %   layer there (help stubs, the overview, the family folders), so that
  %   OUTDIR alone is added with addpath.
  %
  %   Works in MATLAB (mex with a C++20 compiler) and in GNU Octave (mex calls
  %   mkoctfile). The shared sources are compiled once and linked into every
  %   plug-in; each plug-in exports only mexFunction. The min-cut binding
  %   (used by the move loops) is built into OUTDIR/moves when the min-cut
  %   library is found (Debian: libmaxflow-dev; elsewhere set
  %   ORVEL_MAXFLOW_INCLUDE and ORVEL_MAXFLOW_LIB to its header and library
  %   folders); otherwise a warning says so and the rest is built.
  %
  %   At the end OUTDIR and its family folders are on the path; in a later
  %   session: addpath (genpath (OUTDIR)). Octave adds the family folders
  %   by itself when OUTDIR is added (its PKG_ADD file).
  here = fileparts (mfilename ('fullpath'));
  if (nargin < 1)
    outDir = fullfile (here, 'toolbox');
  end
  if (~exist (outDir, 'dir'))
    mkdir (outDir);
  end
  isOctave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;

  % Bit-exact arithmetic: no fused multiply-adds, never fast-math.
  flags = '-std=c++20 -O2 -ffp-contract=off -fvisibility=hidden -fvisibility-inlines-hidden';
  include = ['-I' here];
  if (isOctave)
    setenv ('CXXFLAGS', flags);
    hostFlags = {include};
    outFlag = '-o';
  else
    hostFlags = {include, ['CXXFLAGS=$CXXFLAGS ' flags]};
    outFlag = '-output';
  end

  shared = [listSources(fullfile (here, 'core')), listSources(fullfile (here, 'mex'))];
  families = {'graph', 'messages', 'conditional', 'moves'};
  for k = 1:numel (families)
    shared = [shared, listSources(fullfile (here, 'kernels', families{k}))];
  end

  objDir = tempname ();
  mkdir (objDir);
  cleanup = onCleanup (@() rmdir (objDir, 's'));
  back = cd (objDir);
  restore = onCleanup (@() cd (back));
  objects = cell (1, numel (shared));
  for k = 1:numel (shared)
    % Same-named sources in different folders would share an object name.
    [~, name] = fileparts (shared{k});
    mex ('-c', hostFlags{:}, shared{k});
    found = dir ([name '.o*']);
    objects{k} = fullfile (objDir, found(1).name);
  end

  plugins = dir (fullfile (here, 'plugins', 'Orvel_*.cpp'));
  for k = 1:numel (plugins)
    [~, name] = fileparts (plugins(k).name);
    mex (hostFlags{:}, fullfile (here, 'plugins', plugins(k).name), objects{:}, ...
         outFlag, fullfile (outDir, name));
  end

  stubDir = fullfile (here, 'toolbox');
  if (~strcmp (canonical (outDir), canonical (stubDir)))
    copy_layer (stubDir, outDir);
  end
  nBindings = build_bindings (here, fullfile (outDir, 'moves'), hostFlags, outFlag, objects);
  fprintf ('Built %d plug-ins and %d min-cut bindings into %s\n', numel (plugins), nBindings, outDir);
  addpath (genpath (outDir));
end

% The m-code layer: every m-file, PKG_ADD and PKG_DEL of toolbox/ and its
% family folders, in the same layout.
function copy_layer (from, to)
  entries = dir (from);
  for k = 1:numel (entries)
    name = entries(k).name;
    source = fullfile (from, name);
    if (entries(k).isdir)
      if (name(1) ~= '.')
        if (~exist (fullfile (to, name), 'dir'))
          mkdir (fullfile (to, name));
        end
        copy_layer (source, fullfile (to, name));
      end
    elseif (any (strcmp (name, {'PKG_ADD', 'PKG_DEL'})) || ...
            (numel (name) > 2 && strcmp (name(end-1:end), '.m')))
      copyfile (source, fullfile (to, name));
    end
  end
end

% The min-cut binding: its gateways, linked against the min-cut library.
function n = build_bindings (here, outDir, hostFlags, outFlag, objects)
  n = 0;
  sources = dir (fullfile (here, 'examples', 'orvel_*.cpp'));
  if (isempty (sources))
    return;
  end
  include = getenv ('ORVEL_MAXFLOW_INCLUDE');
  if (isempty (include))
    include = '/usr/include/maxflow-3.0';
  end
  libDir = getenv ('ORVEL_MAXFLOW_LIB');
  if (~exist (fullfile (include, 'maxflow.h'), 'file'))
    warning ('Orvel:build:noMinCut', ...
             ['orvel_build: the min-cut library is not found (no maxflow.h in %s; Debian: ' ...
              'apt-get install libmaxflow-dev, elsewhere set ORVEL_MAXFLOW_INCLUDE and ' ...
              'ORVEL_MAXFLOW_LIB): the move loops will not run'], include);
    return;
  end
  libFlags = {'-lmaxflow'};
  if (~isempty (libDir))
    libFlags = {['-L' libDir], '-lmaxflow'};
  end
  if (~exist (outDir, 'dir'))
    mkdir (outDir);
  end
  for k = 1:numel (sources)
    [~, name] = fileparts (sources(k).name);
    mex (hostFlags{:}, ['-I' include], fullfile (here, 'examples', sources(k).name), objects{:}, ...
         libFlags{:}, outFlag, fullfile (outDir, name));
    n = n + 1;
  end
end

function files = listSources (folder)
  found = dir (fullfile (folder, '*.cpp'));
  files = cellfun (@(n) fullfile (folder, n), {found.name}, 'UniformOutput', false);
end

function p = canonical (p)
  if (exist (p, 'dir'))
    here = cd (p);
    p = pwd ();
    cd (here);
  end
end
