function check_build_script (outDir)
  % The MATLAB-language build script, run under Octave's mex: it builds every
  % plug-in into outDir, and a plug-in built that way works; the m-code layer
  % and the min-cut binding land there too, on the path.
  if (exist (outDir, 'dir'))
    rmdir (outDir, 's');
  end
  orvel_build (outDir);
  built = dir (fullfile (outDir, 'Orvel_*.mex'));
  sources = dir ('plugins/Orvel_*.cpp');
  assert (numel (built), numel (sources));
  addpath (outDir);
  [V, E] = Orvel_buildIncidence (int32 ([1 2; 2 3; 1 3]), int32 (3));
  assert (which ('Orvel_buildIncidence'), fullfile (outDir, 'Orvel_buildIncidence.mex'));
  assert (V, int32 ([1; 3; 5; 7]));
  assert (E, int32 ([1; 3; 1; 2; 2; 3]));
  assert (which ('orvel_labels'), fullfile (outDir, 'messages', 'orvel_labels.m'));
  assert (exist (fullfile (outDir, 'PKG_ADD'), 'file') == 2);
  if (exist ('/usr/include/maxflow-3.0/maxflow.h', 'file'))
    assert (which ('orvel_maxflow'), fullfile (outDir, 'moves', 'orvel_maxflow.mex'));
    [side, flow] = orvel_maxflow ([2 0; 0 3], int32 ([1 2]), [1 1]);
    assert (side(:)', [1 2]);
    assert (flow, 1);
    choice = Orvel_Move_Cut ([0 1; 1 0], zeros (1, 4), int32 ([1 2]));
    assert (choice(:)', [1 2]);
  end
end
