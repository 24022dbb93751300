function check_build_script (outDir)
  % The MATLAB-language build script, run under Octave's mex: it builds every
  % plug-in into outDir, and a plug-in built that way works.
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
end
