function orvel_build (outDir)
  % ORVEL_BUILD  Compile the eleven Orvel plug-ins with the host's mex command.
  %   ORVEL_BUILD () builds them into the toolbox folder beside this file.
  %   ORVEL_BUILD (OUTDIR) builds them into OUTDIR and copies the help
  %   files there, so that OUTDIR alone is added with addpath.
  %
  %   Works in MATLAB (mex with a C++20 compiler) and in GNU Octave (mex calls
  %   mkoctfile). The shared sources are compiled once and linked into every
  %   plug-in; each plug-in exports only mexFunction.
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
    folder = fullfile (here, 'kernels', families{k});
    shared = [shared, listSources(folder), listSources(fullfile (folder, 'detail'))];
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
    stubs = dir (fullfile (stubDir, '*.m'));
    for k = 1:numel (stubs)
      copyfile (fullfile (stubDir, stubs(k).name), outDir);
    end
  end
  fprintf ('Built %d plug-ins into %s\n', numel (plugins), outDir);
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
