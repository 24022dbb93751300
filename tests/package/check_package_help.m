function check_package_help (root, work)
  % The help of every plug-in in the package that check_octave_package made
  % from the repository at ROOT and installed under WORK, read after pkg load
  % as a user reads it.
  use_test_package (work);
  pkg ('load', 'orvel');
  check_help (fileparts (which ('Orvel_buildIncidence')), fullfile (root, 'toolbox'));
end
