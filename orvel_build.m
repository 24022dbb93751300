function orvel_build (outDir)
  % ORVEL_BUILD  Compile the Orvel plug-ins with the host's mex command.
  %   ORVEL_BUILD () builds them into the toolbox folder beside this file.
  %   ORVEL_BUILD (OUTDIR) builds them into OUTDIR and copies the help
  %   files there, so that OUTDIR alone is added with addpath.
  %
  %   Works in MATLAB (mex with a C++20 compiler) and in GNU Octave (mex calls
  %   mkoctfile). The shared sources are compiled once and linked into every
  %   plug-in; each plug-in exports only mexFunction. The plug-ins that cut
  %   (Orvel_Move_Cut and the move loops) also link the maxflow library
  %   (Debian: libmaxflow-dev); its header is looked for in
  %   /usr/include/maxflow-3.0, or in the folder the environment variable
  %   ORVEL_MAXFLOW_INCLUDE names (ORVEL_MAXFLOW_LIB: the library's folder).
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
  families = {'graph', 'messages', 'conditional', 'moves', 'energy'};
  for k = 1:numel (families)
    folder = fullfile (here, 'kernels', families{k});
    shared = [shared, listSources(folder), listSources(fullfile (folder, 'detail'))];
  end

  % The min-cut kernels, for the plug-ins that cut only.
  [maxflowInclude, maxflowLink] = findMaxflow ();
  cutPlugins = {'Orvel_Move_Cut', 'Orvel_Move_AlphaExpansion', 'Orvel_Move_ExpandShrinkLoop'};

  objDir = tempname ();
  mkdir (objDir);
  cleanup = onCleanup (@() rmdir (objDir, 's'));
  back = cd (objDir);
  restore = onCleanup (@() cd (back));
  objects = compileAll (shared, hostFlags, objDir);
  cutObjects = {};
  if (~isempty (maxflowInclude))
    cutObjects = compileAll (listSources (fullfile (here, 'kernels', 'mincut')), ...
                             [hostFlags, {['-I' maxflowInclude]}], objDir);
  end

  plugins = dir (fullfile (here, 'plugins', 'Orvel_*.cpp'));
  nBuilt = 0;
  for k = 1:numel (plugins)
    [~, name] = fileparts (plugins(k).name);
    extra = {};
    if (any (strcmp (name, cutPlugins)))
      if (isempty (maxflowInclude))
        warning ('Orvel:build:noMaxflow', ...
                 '%s is not built: the maxflow library (Debian: libmaxflow-dev) was not found', name);
        continue;
      end
      extra = [cutObjects, maxflowLink];
    end
    mex (hostFlags{:}, fullfile (here, 'plugins', plugins(k).name), objects{:}, extra{:}, ...
         outFlag, fullfile (outDir, name));
    nBuilt = nBuilt + 1;
  end

  stubDir = fullfile (here, 'toolbox');
  if (~strcmp (canonical (outDir), canonical (stubDir)))
    stubs = dir (fullfile (stubDir, '*.m'));
    for k = 1:numel (stubs)
      copyfile (fullfile (stubDir, stubs(k).name), outDir);
    end
  end
  fprintf ('Built %d plug-ins into %s\n', nBuilt, outDir);
end

function objects = compileAll (sources, flags, objDir)
  objects = cell (1, numel (sources));
  for k = 1:numel (sources)
    % Same-named sources in different folders would share an object name.
    [~, name] = fileparts (sources{k});
    mex ('-c', flags{:}, sources{k});
    found = dir ([name '.o*']);
    objects{k} = fullfile (objDir, found(1).name);
  end
end

function [include, link] = findMaxflow ()
  % The maxflow header's folder ('' when not found) and the link flags.
  include = getenv ('ORVEL_MAXFLOW_INCLUDE');
  if (isempty (include))
    include = '/usr/include/maxflow-3.0';
  end
  if (~exist (fullfile (include, 'maxflow.h'), 'file'))
    include = '';
  end
  link = {'-lmaxflow'};
  libDir = getenv ('ORVEL_MAXFLOW_LIB');
  if (~isempty (libDir))
    link = [{['-L' libDir]}, link];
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
