function check_package_help (root, work)
  % The help of every plug-in and m-code function in the package that check_octave_package made
  % from the repository at ROOT and installed under WORK, read after pkg load
  % as a user reads it.
  use_test_package (work);
  pkg ('load', 'orvel');
  compiled = fileparts (which ('Orvel_buildIncidence'));
  check_help (compiled, fullfile (root, 'toolbox'));
  check_toolbox_help (fileparts (which ('orvel')), compiled);
end
