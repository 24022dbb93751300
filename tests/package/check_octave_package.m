function check_octave_package (root, work, version)
  % The Octave package end to end: made from the repository at ROOT, installed
  % with pkg into a private prefix under WORK, loaded, and called; every
  % plug-in is built and exports only mexFunction. The help is checked by
  % check_package_help on the same install.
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
  built = dir (fullfile (compiled, 'Orvel_*.mex'));
  sources = dir (fullfile (root, 'plugins', 'Orvel_*.cpp'));
  assert (sort ({built.name}), sort (strrep ({sources.name}, '.cpp', '.mex')));
  [status, out] = system (sprintf ('sh "%s/tests/check_exports.sh" "%s"', root, compiled));
  assert (status == 0, '%s', out);
  printf ('orvel %s installed and loaded from %s\n', version, compiled);
end
