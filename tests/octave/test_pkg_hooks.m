function test_pkg_hooks ()
  % The toolbox folder's PKG_ADD and PKG_DEL as pkg load and pkg unload run
  % them in a default install, where the compiled-file folder
  % (x86_64-...-api-v57) lies inside the package folder beside the family
  % folders: PKG_ADD adds the family folders, PKG_DEL takes them away again,
  % and neither touches the compiled-file folder, which pkg adds and removes
  % itself (a second rmpath of it warns "not found").
  here = fileparts (mfilename ('fullpath'));
  source = fullfile (here, '..', '..', 'toolbox');
  root = tempname ();
  folders = {'graph', 'moves', 'x86_64-pc-linux-gnu-api-v57', 'private'};
  for k = 1:numel (folders)
    mkdir (fullfile (root, folders{k}));
  end
  copyfile (fullfile (source, 'PKG_ADD'), root);
  copyfile (fullfile (source, 'PKG_DEL'), root);
  cleanup = onCleanup (@() confirm_recursive_rmdir (false, 'local') || rmdir (root, 's'));
  root = canonicalize_file_name (root);
  arch = fullfile (root, 'x86_64-pc-linux-gnu-api-v57');
  onPath = @(d) ~isempty (strfind ([pathsep, path(), pathsep], [pathsep, d, pathsep]));

  % pkg load: the package folder and its compiled-file folder, in one call.
  addpath (root, arch);
  assert (onPath (fullfile (root, 'graph')) && onPath (fullfile (root, 'moves')), ...
          'PKG_ADD did not add the family folders');
  assert (~onPath (fullfile (root, 'private')), 'PKG_ADD added the private folder');

  % pkg unload: the same two folders, one rmpath each, after PKG_DEL ran.
  lastwarn ('');
  rmpath (root);
  rmpath (arch);
  [message, id] = lastwarn ();
  assert (isempty (message), 'unloading warns: %s (%s)', message, id);
  assert (~onPath (fullfile (root, 'graph')) && ~onPath (fullfile (root, 'moves')), ...
          'PKG_DEL left a family folder on the path');
  printf ('PKG_ADD and PKG_DEL add and remove the family folders alone\n');
end
