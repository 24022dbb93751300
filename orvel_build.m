function orvel_build (outDir)
  % ORVEL_BUILD  Compile the Orvel plug-ins with the host's mex command.
  %   ORVEL_BUILD () builds them into the toolbox folder beside this file.
  %   ORVEL_BUILD (OUTDIR) builds them into OUTDIR and copies the m-code
  %   layer there (help stubs, the overview, the family folders), so that
  %   OUTDIR alone is added with addpath.
  %
  %   Works in MATLAB (mex with a C++20 compiler) and in GNU Octave (mex calls
  %   mkoctfile). The shared sources are compiled once and linked into every
  %   plug-in; each plug-in exports only mexFunction. The plug-ins that cut
  %   (Orvel_Move_Cut, the compiled move loops and orvel_maxflow) link the
  %   maxflow library (Debian: libmaxflow-dev); its header is looked for in
  %   /usr/include/maxflow-3.0, or in the folder the environment variable
  %   ORVEL_MAXFLOW_INCLUDE names (ORVEL_MAXFLOW_LIB: the library's folder).
  %   Without it a warning names what is not built.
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

  % The flags and link lists of every build route (build.mk): bit-exact
  % arithmetic (no fused multiply-adds, never fast-math), -O3, hidden symbols.
  facts = read_build_facts (fullfile (here, 'build.mk'));
  flags = strjoin ({facts.ORVEL_STD_FLAGS, facts.ORVEL_OPT_FLAGS, facts.ORVEL_EXACT_FLAGS, ...
                    facts.ORVEL_VISIBILITY_FLAGS}, ' ');
  cutPlugins = strsplit (facts.ORVEL_MINCUT_PLUGINS);
  include = ['-I' here];
  if (isOctave)
    % In place of Octave's own -g -O2 and its fortified build flags, as the
    % package build does; mex's -DMEX_DEBUG only switches on mxAssert, which
    % no Orvel source uses.
    previous = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', [flags ' -U_FORTIFY_SOURCE']);
    restoreFlags = onCleanup (@() setenv ('CXXFLAGS', previous));
    hostFlags = {include};
    outFlag = '-o';
  else
    hostFlags = {include, ['CXXFLAGS=$CXXFLAGS ' flags], ['CXXOPTIMFLAGS=' facts.ORVEL_OPT_FLAGS]};
    outFlag = '-output';
  end

  % The adapter to the min-cut library (kernels/mincut, the one source that
  % includes its header) and the plug-ins that cut are built only when the
  % library is found, and only they link it.
  minCut = find_min_cut ();
  shared = [listSources(fullfile (here, 'core')), listSources(fullfile (here, 'mex')), ...
            listSources(fullfile (here, 'mex', 'families'))];
  cutShared = {};
  families = dir (fullfile (here, 'kernels'));
  families = families([families.isdir] & ~strncmp ({families.name}, '.', 1));
  for k = 1:numel (families)
    folder = fullfile (here, 'kernels', families(k).name);
    sources = [listSources(folder), listSources(fullfile (folder, 'detail'))];
    if (strcmp (families(k).name, 'mincut'))
      cutShared = [cutShared, sources];
    else
      shared = [shared, sources];
    end
  end
  if (isempty (minCut))
    cutShared = {};
  end
  say ('orvel_build: compiling %d shared sources (%s) into %s', numel (shared) + numel (cutShared), ...
       flags, outDir);

  objDir = tempname ();
  mkdir (objDir);
  cleanup = onCleanup (@() rmdir (objDir, 's'));
  back = cd (objDir);
  restore = onCleanup (@() cd (back));
  objects = compile (shared, hostFlags, objDir);
  cutObjects = {};
  if (~isempty (minCut))
    cutObjects = compile (cutShared, [hostFlags, minCut.include], objDir);
  end

  plugins = dir (fullfile (here, 'plugins', '*.cpp'));
  nBuilt = 0;
  skipped = {};
  for k = 1:numel (plugins)
    [~, name] = fileparts (plugins(k).name);
    source = fullfile (here, 'plugins', plugins(k).name);
    say ('orvel_build: plug-in %d of %d, %s', k, numel (plugins), name);
    if (~any (strcmp (name, cutPlugins)))
      mex (hostFlags{:}, source, objects{:}, outFlag, fullfile (outDir, name));
    elseif (~isempty (minCut))
      mex (hostFlags{:}, source, objects{:}, cutObjects{:}, minCut.libs{:}, ...
           outFlag, fullfile (outDir, name));
    else
      skipped{end+1} = name;
      continue;
    end
    nBuilt = nBuilt + 1;
  end

  stubDir = fullfile (here, 'toolbox');
  if (~strcmp (canonical (outDir), canonical (stubDir)))
    copy_layer (stubDir, outDir);
  end
  if (~isempty (skipped))
    notBuilt = sprintf ('; not built: %s', strjoin (skipped, ', '));
    warning ('Orvel:build:noMinCut', ...
             ['orvel_build: the min-cut library is not found (Debian: apt-get install ' ...
              'libmaxflow-dev; elsewhere set ORVEL_MAXFLOW_INCLUDE and ORVEL_MAXFLOW_LIB to ' ...
              'the folders of maxflow.h and its library): the move loops will not run%s'], ...
             notBuilt);
  end
  say ('orvel_build: built %d plug-ins into %s', nBuilt, outDir);
  addpath (genpath (outDir));
end

function objects = compile (sources, flags, objDir)
  objects = cell (1, numel (sources));
  for k = 1:numel (sources)
    % Same-named sources in different folders would share an object name.
    [~, name] = fileparts (sources{k});
    say ('orvel_build:   %s', sources{k});
    mex ('-c', flags{:}, sources{k});
    found = dir ([name '.o*']);
    objects{k} = fullfile (objDir, found(1).name);
  end
end

% The min-cut library's compile and link flags, or [] when maxflow.h is not
% found.
function minCut = find_min_cut ()
  minCut = [];
  include = getenv ('ORVEL_MAXFLOW_INCLUDE');
  if (isempty (include))
    include = '/usr/include/maxflow-3.0';
  end
  if (~exist (fullfile (include, 'maxflow.h'), 'file'))
    return;
  end
  minCut.include = {['-I' include]};
  minCut.libs = {'-lmaxflow'};
  libDir = getenv ('ORVEL_MAXFLOW_LIB');
  if (~isempty (libDir))
    minCut.libs = {['-L' libDir], '-lmaxflow'};
  end
end

% The "NAME := value" lines of build.mk, as fields.
function facts = read_build_facts (file)
  found = regexp (fileread (file), '(?m)^(ORVEL_\w+) := ([^\r\n]*)$', 'tokens');
  facts = struct ();
  for k = 1:numel (found)
    facts.(found{k}{1}) = strtrim (found{k}{2});
  end
end

% A line as it happens (Octave holds back the output of a running function).
function say (varargin)
  fprintf ([varargin{1} '\n'], varargin{2:end});
  fflush (stdout);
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
