function post_install (desc)
  % Octave reads a MEX file's help only from the m-file of the same name in the
  % same folder, and after pkg load the folder of the compiled files comes
  % before the package folder that holds the help stubs. So each stub is copied
  % beside its plug-in; the copy in the package folder stays for lookfor.
  plugins = dir (fullfile (desc.archprefix, '*', 'Orvel_*.mex'));
  if (isempty (plugins))
    error ('orvel: no compiled plug-ins under %s', desc.archprefix);
  end
  for k = 1:numel (plugins)
    [~, name] = fileparts (plugins(k).name);
    stub = fullfile (desc.dir, [name '.m']);
    if (exist (stub, 'file'))
      [ok, msg] = copyfile (stub, plugins(k).folder);
      if (! ok)
        error ('orvel: cannot copy the help of %s beside it: %s', name, msg);
      end
    end
  end
end
