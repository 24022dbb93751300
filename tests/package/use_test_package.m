function prefix = use_test_package (work)
  % Points pkg at the private prefix and package lists under WORK, so that
  % the tests never read or change the user's own packages.
  prefix = fullfile (work, 'prefix');
  pkg ('prefix', prefix, prefix);
  pkg ('local_list', fullfile (work, 'local_packages'));
  pkg ('global_list', fullfile (work, 'global_packages'));
end
