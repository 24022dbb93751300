function check_octave_package (root, work, version, toolbox)
  % The Octave package end to end: made from the repository at ROOT, installed
  % with pkg into a private prefix under WORK, loaded, and called; every
  % plug-in is built, exports only mexFunction and decodes to the same bits
  % as the CMake build in TOOLBOX. The help is checked by check_package_help
  % on the same install.
  if (exist (work, 'dir'))
    confirm_recursive_rmdir (false, 'local');
    rmdir (work, 's');
  end
  mkdir (work);
  [status, out] = system (sprintf ('bash "%s/scripts/make-package" "%s"', root, work));
  assert (status == 0, 'make-package failed:\n%s', out);
  tarball = fullfile (work, sprintf ('orvel-%s.tar.gz', version));
  assert (exist (tarball, 'file') == 2, 'make-package did not make %s:\n%s', tarball, out);

  prefix = use_test_package (work);
  pkg ('install', '-local', tarball);
  prefix = canonicalize_file_name (prefix);
  installed = pkg ('list');
  assert (numel (installed), 1);
  assert (installed{1}.name, 'orvel');
  assert (installed{1}.version, version);

  pkg ('load', 'orvel');
  plugin = which ('Orvel_buildIncidence');
  assert (strncmp (plugin, prefix, numel (prefix)), ...
          'Orvel_buildIncidence runs from %s, not from the package', plugin);
  [V, E] = Orvel_buildIncidence (int32 ([1 2; 2 3; 1 3]), int32 (3));
  assert (V, int32 ([1; 3; 5; 7]));
  assert (E, int32 ([1; 3; 1; 2; 2; 3]));
  % Errors keep their identifiers through the package build.
  expect_error (@() Orvel_buildIncidence (int32 ([1 4]), int32 (3)), ...
                'Orvel:buildIncidence:nodeOutOfRange');

  compiled = fileparts (plugin);
  built = dir (fullfile (compiled, '*.mex'));
  sources = dir (fullfile (root, 'plugins', '*.cpp'));
  assert (sort ({built.name}), sort (strrep ({sources.name}, '.cpp', '.mex')));
  [status, out] = system (sprintf ('sh "%s/tests/check_exports.sh" "%s"', root, compiled));
  assert (status == 0, '%s', out);

  % The two builds compile the same sources with the same arithmetic flags,
  % so a conditional model on a loopy graph (a ring of 8 nodes with two
  % chords) gets the same potentials and decodes alike, to the bit. The
  % potentials are sums of products, where contracted multiply-adds would
  % show.
  rand ('state', 8);
  randn ('state', 8);
  edgeEnds = int32 ([1:8, 1, 2; 2:8, 1, 5, 6]');
  nEdges = rows (edgeEnds);
  nStates = int32 ([3 3 2 3 1 3 3 2]');
  nodeMap = int32 (reshape (1:8*3*4, 8, 3, 4));
  edgeMap = int32 (reshape (8*3*4 + (1:3*3*nEdges*3), 3, 3, nEdges, 3));
  params = randn (8*3*4 + 3*3*nEdges*3, 1);
  nodeFeatures = randn (2, 4, 8);
  edgeFeatures = randn (2, 3, nEdges);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (8));
  fromPackage = decode_instance (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, ...
                                 nStates, edgeEnds, V, E);
  pkg ('unload', 'orvel');
  addpath (toolbox);
  assert (fileparts (which ('Orvel_MaxMarg_Loopy')), canonicalize_file_name (toolbox));
  fromBuild = decode_instance (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, ...
                               nStates, edgeEnds, V, E);
  rmpath (toolbox);
  differ = typecast (fromPackage, 'uint64') != typecast (fromBuild, 'uint64');
  assert (! any (differ), 'the package and the build differ in the bits of %d of %d values', ...
          nnz (differ), numel (differ));
  printf ('orvel %s installed and loaded from %s\n', version, compiled);
end

function bits = decode_instance (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, ...
                                 nStates, edgeEnds, V, E)
  [nodePot, edgePot] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, ...
                                               edgeMap, nStates, edgeEnds, int32 (2));
  nodeBel = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (30));
  bits = [nodePot(:); edgePot(:); nodeBel(:)];
end
