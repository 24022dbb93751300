% The servers started by Slurm: the job script orvel-slurm-job submitted as
% an ordinary user to the controller and slurmds that cluster-net --slurm
% started, one task and server per node; the client finds them from the
% job's node list; the serial bits; a task killed mid-call loses no work
% and the others keep serving; scancel ends the servers.
function cluster_slurm_cases ()
  pkg load parallel;
  here = fileparts (mfilename ('fullpath'));
  node = fullfile (here, '..', '..', 'scripts', 'orvel-cluster-node');
  slurm = getenv ('ORVEL_CLUSTER_SLURM');
  hostsFile = getenv ('ORVEL_CLUSTER_FILE');
  nNodes = numel (strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' '));
  assert (nNodes == 3, 'the test wants 3 nodes');
  secure = struct ('cluster_file', hostsFile, 'key_file', getenv ('ORVEL_CLUSTER_KEY'), ...
                   'path', {strsplit(getenv ('ORVEL_CLUSTER_PATH'), ':')});
  tag = getenv ('ORVEL_CLUSTER_TAG');
  net = @(what, k, varargin) assert (system (sprintf ('%s %s %s %d %s', getenv ('ORVEL_CLUSTER_NET'), ...
                                                      what, tag, k, strjoin (varargin, ' '))) == 0, ...
                                     'cluster-net %s failed', what);

  % Submitted as nobody, as a user would (from a root nobody can enter); the key at the same path on every
  % node (/tmp/cluster.psk in each node's root), orvel-cluster-node where
  % the nodes hold it.
  [status, out] = system (sprintf (['%s as-nobody ', ...
                                    'env -u TMPDIR ORVEL_NODE=/orvel/orvel-cluster-node sbatch --parsable ', ...
                                    '--chdir=/tmp --nodes=%d --ntasks-per-node=1 --cpus-per-task=1 ', ...
                                    '--output=%s/out/job-%%j.out %s/orvel-slurm-job %s /tmp/cluster.psk'], ...
                                   getenv ('ORVEL_CLUSTER_NET'), nNodes, slurm, slurm, hostsFile));
  assert (status == 0, 'sbatch failed: %s', out);
  job = strtrim (out);
  output = fullfile (slurm, 'out', sprintf ('job-%s.out', job));
  unwind_protect
    wait_for (@() numel (strfind (read_text (output), ' serves on ')) == nNodes, 60, ...
              @() sprintf ('the job''s %d servers did not start: %s', nNodes, read_text (output)));
    [status, out] = system (sprintf ('%s job-names %s %s', node, hostsFile, job));
    assert (status == 0, 'job-names: %s', out);
    hosts = strsplit (strtrim (out), "\n");
    assert (isequal (sort (hosts), sort (strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' '))), ...
            'the job''s node list gave %s', strjoin (hosts, ', '));
    fprintf ('cluster_slurm_cases: passed: job %s serves on %s\n', job, strjoin (hosts, ', '));

    data = orvel_crf_data (12, 8, 0.7, 5);
    data.train = 1:12;
    data.lambda = 0.5;
    params = [0.3; -1.2; 0.8; 0.4];
    bits = @(loss, grad) typecast ([loss(:); grad(:)], 'uint64');
    [ls, gs] = orvel_crf_parallel_objective (params, data, 1, 1);
    cluster = orvel_crf_cluster (hosts, secure);
    [l, g] = orvel_crf_parallel_objective (params, data, cluster, 1);
    assert (isequal (bits (l, g), bits (ls, gs)), 'the job''s servers changed the bits');
    fprintf ('cluster_slurm_cases: passed: the serial bits\n');

    % The task on node 2 killed mid-call: stopped first, so that it cannot
    % answer before the kill a second later.
    k = find (strcmp (hosts, sprintf ('%s-s2', tag)));
    net ('kill-task', 2, 'STOP');
    system (sprintf ('(sleep 1; %s kill-task %s 2) &', getenv ('ORVEL_CLUSTER_NET'), tag));
    lastwarn ('');
    [l, g] = orvel_crf_parallel_objective (params, data, cluster, 1);
    [~, id] = lastwarn ();
    assert (strcmp (id, 'Orvel:cluster:lost'), 'no warning of the lost task');
    assert (isequal (bits (l, g), bits (ls, gs)), 'losing a task changed the bits');
    info = orvel_crf_cluster (cluster, 'info');
    assert (isequal (info.live, hosts(setdiff (1:nNodes, k))), 'the killed task''s server still counted');
    wait_for (@() ~isempty (regexp (read_text (output), 'task \d+: Killed', 'once')), 20, ...
              @() sprintf ('srun did not see the task killed: %s', read_text (output)));
    [status, state] = system (sprintf ('squeue -h -j %s -o %%T', job));
    assert (status == 0 && strcmp (strtrim (state), 'RUNNING'), 'the job ended with its task: %s', state);
    [l, g] = orvel_crf_parallel_objective (params, data, cluster, 1);
    assert (isequal (bits (l, g), bits (ls, gs)), 'the tasks left changed the bits');
    fprintf ('cluster_slurm_cases: passed: a task killed mid-call, the others serve on\n');
    orvel_crf_cluster (cluster, 'close');
  unwind_protect_cleanup
    system (sprintf ('scancel %s', job));
  end_unwind_protect

  % scancel ends the servers with their tasks.
  listening = @(k) system (sprintf ('%s listens %s %d 13502', getenv ('ORVEL_CLUSTER_NET'), tag, k)) == 0;
  wait_for (@() ~any (arrayfun (listening, 1:nNodes)), 30, @() 'a server outlived scancel');
  fprintf ('cluster_slurm_cases: passed: scancel ends the servers; all cases ran\n');
end

function text = read_text (file)
  text = '';
  if (exist (file, 'file'))
    text = fileread (file);
  end
end

% Waits, SECONDS at most, until DONE () holds, else fails with WHY ().
function wait_for (done, seconds, why)
  started = tic;
  while (~done ())
    if (toc (started) > seconds)
      error (why ());
    end
    pause (0.2);
  end
end
