function check_build_script (sourceDir, outDir, route, maxflowInclude, maxflowLibDir)
  % The MATLAB-language build script of the checkout at sourceDir, run under
  % Octave's mex: it builds the plug-ins into outDir, and a plug-in built
  % that way works; the m-code layer lands there too, on the path. ROUTE is
  % how the script is to find the min-cut library, each way it has:
  %   'named'    ORVEL_MAXFLOW_INCLUDE and ORVEL_MAXFLOW_LIB name its folders
  %              (maxflowInclude, maxflowLibDir: those the CMake configure
  %              found, the header folder reached by a path of its own):
  %              every plug-in is built, and the ones that cut cut;
  %   'default'  nothing named: the header in the script's default folder,
  %              the library on the linker's own path; the same outcome;
  %   'missing'  a folder named that has no header: exactly the plug-ins that
  %              cut are left out, although the default folder has it.
  % A route this machine cannot take is a failure, not a skip.
  if (isempty (maxflowInclude))
    error ('check_build_script: the min-cut library''s folders are needed for every route');
  end
  if (exist (outDir, 'dir'))
    rmdir (outDir, 's');
  end
  mkdir (outDir);
  facts = fileread (fullfile (sourceDir, 'build.mk'));
  cutPlugins = strsplit (strtrim (regexp (facts, '(?m)^ORVEL_MINCUT_PLUGINS := ([^\r\n]*)$', ...
                                          'tokens', 'once'){1}));
  previous = {getenv('ORVEL_MAXFLOW_INCLUDE'), getenv('ORVEL_MAXFLOW_LIB')};
  restore = onCleanup (@() cellfun (@setenv, {'ORVEL_MAXFLOW_INCLUDE', 'ORVEL_MAXFLOW_LIB'}, previous));
  pluginDir = fullfile (outDir, 'toolbox');
  switch (route)
    case 'named'
      named = fullfile (outDir, 'maxflowHeaders');
      [failed, msg] = symlink (maxflowInclude, named);
      if (failed)
        error ('check_build_script: cannot link %s to %s: %s', named, maxflowInclude, msg);
      end
      setenv ('ORVEL_MAXFLOW_INCLUDE', named);
      setenv ('ORVEL_MAXFLOW_LIB', maxflowLibDir);
    case 'default'
      % The script's default header folder, as its help gives it.
      defaultInclude = '/usr/include/maxflow-3.0';
      if (~exist (fullfile (defaultInclude, 'maxflow.h'), 'file'))
        error ('check_build_script: %s holds no maxflow.h, so the default route cannot be tried here', ...
               defaultInclude);
      end
      setenv ('ORVEL_MAXFLOW_INCLUDE', '');
      setenv ('ORVEL_MAXFLOW_LIB', '');
    case 'missing'
      empty = fullfile (outDir, 'noHeaders');
      mkdir (empty);
      setenv ('ORVEL_MAXFLOW_INCLUDE', empty);
      setenv ('ORVEL_MAXFLOW_LIB', '');
    otherwise
      error ('check_build_script: unknown route %s', route);
  end
  addpath (sourceDir);
  orvel_build (pluginDir);
  built = dir (fullfile (pluginDir, '*.mex'));
  sources = dir (fullfile (sourceDir, 'plugins', '*.cpp'));
  expected = strrep ({sources.name}, '.cpp', '.mex');
  if (strcmp (route, 'missing'))
    expected = setdiff (expected, strcat (cutPlugins, '.mex'));
  end
  assert (sort ({built.name}), sort (expected));
  addpath (pluginDir);
  [V, E] = Orvel_buildIncidence (int32 ([1 2; 2 3; 1 3]), int32 (3));
  assert (which ('Orvel_buildIncidence'), fullfile (pluginDir, 'Orvel_buildIncidence.mex'));
  assert (V, int32 ([1; 3; 5; 7]));
  assert (E, int32 ([1; 3; 1; 2; 2; 3]));
  assert (which ('orvel_labels'), fullfile (pluginDir, 'messages', 'orvel_labels.m'));
  assert (exist (fullfile (pluginDir, 'PKG_ADD'), 'file') == 2);
  if (~strcmp (route, 'missing'))
    assert (which ('orvel_maxflow'), fullfile (pluginDir, 'orvel_maxflow.mex'));
    [side, flow] = orvel_maxflow ([2 0; 0 3], int32 ([1 2]), [1 1]);
    assert (side(:)', [1 2]);
    assert (flow, 1);
    choice = Orvel_Move_Cut ([0 1; 1 0], zeros (1, 4), int32 ([1 2]));
    assert (choice(:)', [1 2]);
    % The move family's m-code, through the helper private to it.
    y = orvel_alpha_expansion ([0.9 0.1; 0.2 0.8], ones (2, 2, 1), int32 ([1 2]));
    assert (y(:)', int32 ([1 2]));
  end
end
