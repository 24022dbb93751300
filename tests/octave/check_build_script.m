function check_build_script (sourceDir, outDir, maxflowInclude, maxflowLibDir)
  % The MATLAB-language build script of the checkout at sourceDir, run under
  % Octave's mex: it builds every plug-in into outDir, and a plug-in built
  % that way works; the m-code layer lands there too, on the path. With the
  % min-cut library's folders (those the CMake configure found) the plug-ins
  % that cut are built and cut; with empty ones they are not asked for.
  if (exist (outDir, 'dir'))
    rmdir (outDir, 's');
  end
  facts = fileread (fullfile (sourceDir, 'build.mk'));
  cutPlugins = strsplit (strtrim (regexp (facts, '(?m)^ORVEL_MINCUT_PLUGINS := ([^\r\n]*)$', ...
                                          'tokens', 'once'){1}));
  previous = {getenv('ORVEL_MAXFLOW_INCLUDE'), getenv('ORVEL_MAXFLOW_LIB')};
  restore = onCleanup (@() cellfun (@setenv, {'ORVEL_MAXFLOW_INCLUDE', 'ORVEL_MAXFLOW_LIB'}, previous));
  setenv ('ORVEL_MAXFLOW_INCLUDE', maxflowInclude);
  setenv ('ORVEL_MAXFLOW_LIB', maxflowLibDir);
  addpath (sourceDir);
  orvel_build (outDir);
  built = dir (fullfile (outDir, '*.mex'));
  sources = dir (fullfile (sourceDir, 'plugins', '*.cpp'));
  expected = {sources.name};
  expected = strrep (expected, '.cpp', '.mex');
  if (isempty (maxflowInclude))
    % orvel_build still looks in its default folder: the others at least.
    expected = setdiff (expected, strcat (cutPlugins, '.mex'));
    assert (all (ismember (expected, {built.name})));
  else
    assert (sort ({built.name}), sort (expected));
  end
  addpath (outDir);
  [V, E] = Orvel_buildIncidence (int32 ([1 2; 2 3; 1 3]), int32 (3));
  assert (which ('Orvel_buildIncidence'), fullfile (outDir, 'Orvel_buildIncidence.mex'));
  assert (V, int32 ([1; 3; 5; 7]));
  assert (E, int32 ([1; 3; 1; 2; 2; 3]));
  assert (which ('orvel_labels'), fullfile (outDir, 'messages', 'orvel_labels.m'));
  assert (exist (fullfile (outDir, 'PKG_ADD'), 'file') == 2);
  if (~isempty (maxflowInclude))
    assert (which ('orvel_maxflow'), fullfile (outDir, 'orvel_maxflow.mex'));
    [side, flow] = orvel_maxflow ([2 0; 0 3], int32 ([1 2]), [1 1]);
    assert (side(:)', [1 2]);
    assert (flow, 1);
    choice = Orvel_Move_Cut ([0 1; 1 0], zeros (1, 4), int32 ([1 2]));
    assert (choice(:)', [1 2]);
  end
end
