function bench_build_routes (folderA, folderB, rounds, n)
  % BENCH_BUILD_ROUTES (FOLDERA, FOLDERB, ROUNDS, N)  Times the plug-ins of two
  % builds side by side in one process: Orvel_MaxMarg_Loopy,
  % Orvel_MaxMarg_TreeWeighted and Orvel_Marg_Loopy on an N x N grid of 5
  % states (default 300), 20 sweeps a call, on one thread and on four. Each
  % round times each build once in turn (order alternating); printed per
  % plug-in: seconds a call of FOLDERA's build and the time ratio B / A,
  % median and range over ROUNDS (default 9). The two builds' outputs are
  % checked to be the same bits first.
  %   bench_build_routes ('build/toolbox', '<package>/<arch>')
  if (nargin < 3), rounds = 9; end
  if (nargin < 4), n = 300; end
  names = {'Orvel_MaxMarg_Loopy', 'Orvel_MaxMarg_TreeWeighted', 'Orvel_Marg_Loopy'};
  work = tempname ();
  mkdir (work);
  cleanup = onCleanup (@() remove_folder (work));
  % A MEX file's function is named by its file, so each build's copy gets a
  % name of its own and both load into this process.
  for k = 1:numel (names)
    copyfile (fullfile (folderA, [names{k} '.mex']), fullfile (work, ['routeA_' names{k} '.mex']));
    copyfile (fullfile (folderB, [names{k} '.mex']), fullfile (work, ['routeB_' names{k} '.mex']));
  end
  addpath (work);
  rand ('seed', 5);
  S = 5;
  [edgeEnds, nNodes] = orvel_grid_edges (n, n);
  nNodes = double (nNodes);
  nEdges = size (edgeEnds, 1);
  nodePot = 0.1 + rand (nNodes, S);
  edgePot = repmat (exp (-min (abs (bsxfun (@minus, (1:S)', 1:S)), 2)), [1 1 nEdges]);
  nStates = repmat (int32 (S), nNodes, 1);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  weights = repmat ((nNodes - 1) / nEdges, nEdges, 1);
  sweeps = int32 (20);
  calls = {@(f) f (nodePot, edgePot, edgeEnds, nStates, V, E, sweeps), ...
           @(f) f (nodePot, edgePot, edgeEnds, nStates, V, E, sweeps, weights), ...
           @(f) f (nodePot, edgePot, edgeEnds, nStates, V, E, sweeps)};
  old = getenv ('ORVEL_NUM_THREADS');
  restore = onCleanup (@() setenv ('ORVEL_NUM_THREADS', old));
  printf ('%dx%d grid, %d states, %d sweeps a call, %d rounds\n', n, n, S, sweeps, rounds);
  printf ('%-28s %8s %10s %22s\n', 'plug-in', 'threads', 'A s/call', 'B / A median (range)');
  for threads = [1 4]
    setenv ('ORVEL_NUM_THREADS', num2str (threads));
    for k = 1:numel (names)
      fa = str2func (['routeA_' names{k}]);
      fb = str2func (['routeB_' names{k}]);
      assert (isequal (calls{k} (fa), calls{k} (fb)), '%s: the two builds differ', names{k});
      ta = zeros (rounds, 1);
      tb = zeros (rounds, 1);
      for r = 1:rounds
        if (mod (r, 2))
          ta(r) = timed (calls{k}, fa);  tb(r) = timed (calls{k}, fb);
        else
          tb(r) = timed (calls{k}, fb);  ta(r) = timed (calls{k}, fa);
        end
      end
      ratio = tb ./ ta;
      printf ('%-28s %8d %10.4f %10.3f (%.3f-%.3f)\n', names{k}, threads, median (ta), ...
              median (ratio), min (ratio), max (ratio));
    end
  end
end

function t = timed (call, f)
  started = tic ();
  call (f);
  t = toc (started);
end

function remove_folder (work)
  rmpath (work);
  confirm_recursive_rmdir (false, 'local');
  rmdir (work, 's');
end
