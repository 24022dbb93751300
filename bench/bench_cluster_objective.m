function T = bench_cluster_objective (counts, rounds, nInstances)
  % BENCH_CLUSTER_OBJECTIVE  The training objective on cluster servers.
  % One call of orvel_crf_parallel_objective over NINSTANCES (default 1000)
  % instances of a 64x64 grid CRF with 2 states (orvel_crf_data, chunks of
  % 8) on the first 1, 2 and 4 servers of ORVEL_CLUSTER_HOSTS, beside the
  % same chunks in this process, and the fixed cost of a call: the same
  % servers on one 8x8 instance per server.
  %   bash tests/cluster/cluster-net run 4 --toolbox build/toolbox -- octave-cli --eval \
  %     "addpath('build/toolbox'); addpath('bench'); bench_cluster_objective"
  % (servers in network namespaces on this machine, as root, each behind
  % its tunnel; on real machines set ORVEL_CLUSTER_HOSTS to their names,
  % ORVEL_CLUSTER_FILE and ORVEL_CLUSTER_KEY to the cluster and key files,
  % and start the servers with scripts/orvel-cluster-node, see README.)
  % Each time: ROUNDS calls (default 7) after a first call that hands the
  % data set to the servers (shown apart); best, median and worst.
  if (nargin < 1 || isempty (counts))
    counts = [1 2 4];
  end
  if (nargin < 2 || isempty (rounds))
    rounds = 7;
  end
  if (nargin < 3)
    nInstances = 1000;
  end
  pkg load parallel;
  addpath (fullfile (fileparts (mfilename ('fullpath')), '..', 'demo'));
  hosts = strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' ');
  options = struct ('cluster_file', getenv ('ORVEL_CLUSTER_FILE'), 'key_file', getenv ('ORVEL_CLUSTER_KEY'), ...
                   'path', {strsplit(getenv ('ORVEL_CLUSTER_PATH'), ':')});
  counts = counts(counts <= numel (hosts));
  data = orvel_crf_data (nInstances, 64, 0.7, 11);
  data.train = 1:nInstances;
  data.lambda = 1;
  params = [-0.4; 0.9; 0.6; 0.3];
  tiny = orvel_crf_data (max (counts), 8, 0.7, 3);
  tiny.train = 1:max (counts);
  tiny.lambda = 1;

  [ref, local] = times (@() orvel_crf_parallel_objective (params, data, 1), rounds);
  fprintf ('%d instances of 64x64, S = 2, chunks of 8 (%.0f MB of features); %d rounds\n', ...
           nInstances, (numel (data.nodeFeatures) + numel (data.edgeFeatures)) * 8 / 2^20, rounds);
  fprintf ('this process: best %.1f ms, median %.1f, worst %.1f\n', 1e3 * local);
  fprintf ('%7s %10s %24s %9s %22s\n', 'servers', 'first (s)', 'best/median/worst (ms)', ...
           'speed-up', 'fixed cost (ms, med)');
  T = zeros (numel (counts), 6);
  for k = 1:numel (counts)
    n = counts(k);
    cluster = orvel_crf_cluster (hosts(1:n), options);
    tic;
    [l, g] = orvel_crf_parallel_objective (params, data, cluster);
    first = toc;
    if (~isequal (typecast ([l; g], 'uint64'), ref))
      error ('bench_cluster_objective: %d servers changed the bits', n);
    end
    [~, t] = times (@() orvel_crf_parallel_objective (params, data, cluster), rounds);
    orvel_crf_parallel_objective (params, tiny, cluster, 1);
    [~, idle] = times (@() orvel_crf_parallel_objective (params, tiny, cluster, 1), rounds);
    orvel_crf_cluster (cluster, 'close');
    T(k, :) = [n, first, t, idle(2)];
    fprintf ('%7d %10.2f %10.1f %6.1f %6.1f %8.2fx %15.1f\n', n, first, 1e3 * t, ...
             local(1) / t(1), 1e3 * idle(2));
  end
end

% The bits of F's outputs and the best, median and worst of ROUNDS calls.
function [outBits, t] = times (f, rounds)
  s = zeros (1, rounds);
  for r = 1:rounds
    started = tic;
    [l, g] = f ();
    s(r) = toc (started);
  end
  outBits = typecast ([l; g], 'uint64');
  t = [min(s), median(s), max(s)];
end
