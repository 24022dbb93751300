function prefix = use_test_package (work)
  % Points pkg at a private prefix and package lists under WORK, so that the
  % tests never read or change the user's own packages. The compiled files
  % get a prefix of their own, as in a system-wide install.
  prefix = fullfile (work, 'prefix');
  pkg ('prefix', fullfile (prefix, 'share'), fullfile (prefix, 'lib'));
  pkg ('local_list', fullfile (work, 'local_packages'));
  pkg ('global_list', fullfile (work, 'global_packages'));
end
