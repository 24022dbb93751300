function post_install (desc)
  % Octave reads a MEX file's help only from the m-file of the same name in the
  % same folder, and after pkg load the folder of the compiled files comes
  % before the package folder that holds the help stubs. So each stub is
  % copied beside its compiled file; the copy in the package folder stays
  % for lookfor.
  plugins = dir (fullfile (desc.archprefix, '*', 'Orvel_*.mex'));
  if (isempty (plugins))
    error ('orvel: no compiled plug-ins under %s', desc.archprefix);
  end
  compiled = dir (fullfile (plugins(1).folder, '*.mex'));
  families = dir (desc.dir);
  families = families([families.isdir] & ~strncmp ({families.name}, '.', 1));
  folders = [{desc.dir}, cellfun(@(f) fullfile (desc.dir, f), {families.name}, 'UniformOutput', false)];
  for k = 1:numel (compiled)
    [~, name] = fileparts (compiled(k).name);
    for d = 1:numel (folders)
      stub = fullfile (folders{d}, [name '.m']);
      if (exist (stub, 'file'))
        [ok, msg] = copyfile (stub, compiled(k).folder);
        if (! ok)
          error ('orvel: cannot copy the help of %s beside it: %s', name, msg);
        end
        break;
      end
    end
  end
  printf ('orvel %s: %d compiled files installed; pkg load orvel puts them on the path\n', ...
          desc.version, numel (compiled));
  fflush (stdout);
end
