function T = bench_cluster_objective (counts, passes, sizes, states)
  % BENCH_CLUSTER_OBJECTIVE  The training objective on cluster servers against the client alone.
  % One call of orvel_crf_parallel_objective (chunks of 8) over NINSTANCES
  % instances of a 64x64 grid CRF with S states, for each NINSTANCES of
  % SIZES (default [1000 100]) and S of STATES (default [2 5]), on the first
  % 1, 2 and 4 servers (COUNTS) of ORVEL_CLUSTER_HOSTS, side by side with the
  % same chunks in this process, which runs on one server's share of cores:
  %   bash tests/cluster/cluster-net run 4 --toolbox build/toolbox --cores 3 -- \
  %     octave-cli --eval "addpath('build/toolbox'); addpath('bench'); bench_cluster_objective"
  % (servers in network namespaces on this machine, as root, each behind its
  % tunnel on 3 cores of its own with ORVEL_NUM_THREADS=3, this process on 3
  % others; on real machines set ORVEL_CLUSTER_HOSTS, ORVEL_CLUSTER_FILE,
  % ORVEL_CLUSTER_KEY and ORVEL_CLUSTER_PATH, see docs/cluster.md.)
  % Each pass (PASSES, default 5) times one call here and one on the
  % servers; the speed-up is the median of the passes' ratios, with their
  % range. The first call on a cluster, which sends the data set, is shown
  % apart as a multiple of a later call. The fixed cost is the median call
  % on one 8x8 instance per server, as a share of the call's median time.
  if (nargin < 1 || isempty (counts))
    counts = [1 2 4];
  end
  if (nargin < 2 || isempty (passes))
    passes = 5;
  end
  if (nargin < 3 || isempty (sizes))
    sizes = [1000 100];
  end
  if (nargin < 4 || isempty (states))
    states = [2 5];
  end
  pkg load parallel;
  hosts = strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' ');
  options = struct ('cluster_file', getenv ('ORVEL_CLUSTER_FILE'), 'key_file', getenv ('ORVEL_CLUSTER_KEY'));
  if (~isempty (getenv ('ORVEL_CLUSTER_PATH')))
    options.path = strsplit (getenv ('ORVEL_CLUSTER_PATH'), ':');
  end
  counts = counts(counts <= numel (hosts));
  fprintf ('threads here: ORVEL_NUM_THREADS=%s, nproc %d; %d passes\n', ...
           getenv ('ORVEL_NUM_THREADS'), nproc (), passes);
  fprintf ('%9s %2s %7s %12s %22s %12s %16s\n', 'instances', 'S', 'servers', 'here (ms)', ...
           'speed-up med [range]', 'first call', 'fixed cost (ms)');
  T = zeros (0, 9);
  for nInstances = sizes
    for S = states
      data = with_states (orvel_crf_data (nInstances, 64, 0.7, 11), S);
      data.train = 1:nInstances;
      data.lambda = 1;
      params = 0.1 * sin (1:data.nParams)';
      tiny = with_states (orvel_crf_data (max (counts), 8, 0.7, 3), S);
      tiny.train = 1:max (counts);
      tiny.lambda = 1;
      [l, g] = orvel_crf_parallel_objective (params, data, 1);
      ref = typecast ([l; g], 'uint64');
      for n = counts
        cluster = orvel_crf_cluster (hosts(1:n), options);
        started = tic;
        [l, g] = orvel_crf_parallel_objective (params, data, cluster);
        first = toc (started);
        if (~isequal (typecast ([l; g], 'uint64'), ref))
          error ('bench_cluster_objective: %d servers changed the bits', n);
        end
        here = zeros (1, passes);
        there = zeros (1, passes);
        for p = 1:passes
          here(p) = seconds (@() orvel_crf_parallel_objective (params, data, 1));
          there(p) = seconds (@() orvel_crf_parallel_objective (params, data, cluster));
        end
        orvel_crf_parallel_objective (params, tiny, cluster, 1);
        idle = zeros (1, passes);
        for p = 1:passes
          idle(p) = seconds (@() orvel_crf_parallel_objective (params, tiny, cluster, 1));
        end
        orvel_crf_cluster (cluster, 'close');
        ratio = here ./ there;
        row = [nInstances, S, n, median(here), median(ratio), min(ratio), max(ratio), ...
               first / median(there), median(idle)];
        T(end + 1, :) = row;
        fprintf ('%9d %2d %7d %12.0f %8.2fx [%.2f-%.2f] %10.1f x %8.1f (%.1f %%)\n', row(1:3), ...
                 1e3 * row(4), row(5:8), 1e3 * row(9), 100 * row(9) / median (there));
      end
      clear orvel_crf_parallel_objective;     % forget the data set here
    end
  end
end

function s = seconds (f)
  started = tic;
  f ();
  s = toc (started);
end

% The two-state set with S states: state s >= 2 has a bias and a pixel
% weight of its own, every state the same agreement on the diagonal, and
% the labels are the noisy pixels cut into S levels.
function data = with_states (data, S)
  if (S == 2)
    return;
  end
  N = size (data.nodeFeatures, 3);
  M = size (data.edgeEnds, 1);
  nodeMap = zeros (N, S, 2, 'int32');
  for s = 2:S
    nodeMap(:, s, 1) = 2 * s - 3;
    nodeMap(:, s, 2) = 2 * s - 2;
  end
  edgeMap = zeros (S, S, M, 2, 'int32');
  for s = 1:S
    edgeMap(s, s, :, 1) = 2 * S - 1;
    edgeMap(s, s, :, 2) = 2 * S;
  end
  data.nodeMap = nodeMap;
  data.edgeMap = edgeMap;
  data.nParams = 2 * S;
  data.nStates = repmat (int32 (S), N, 1);
  data.Y = int32 (1 + min (S - 1, max (0, floor ((data.noisy + 0.5) * (S - 1) / 2))));
end
