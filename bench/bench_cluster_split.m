function T = bench_cluster_split (passes, nInstances)
  % BENCH_CLUSTER_SPLIT  Where a cluster call's time goes: the servers' own evaluation.
  % Each of the servers of ORVEL_CLUSTER_HOSTS gets an equal share of the
  % chunks of 8 of NINSTANCES (default 1000) instances of a 64x64 grid CRF
  % with 2 states, all at once, with no balancing; each server times its
  % own evaluation (orvel_crf_worker_chunk). Beside it, this process
  % evaluates one share alone, and the whole. A pass per row (PASSES,
  % default 5), in ms: here the whole, here one share, each server's own
  % time, the call's wall time.
  %   bash tests/cluster/cluster-net run 4 --toolbox build/toolbox --cores 1 -- octave-cli --eval \
  %     "addpath('build/toolbox'); addpath('bench'); bench_cluster_split"
  if (nargin < 1 || isempty (passes))
    passes = 5;
  end
  if (nargin < 2)
    nInstances = 1000;
  end
  pkg load parallel;
  hosts = strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' ');
  options = struct ('cluster_file', getenv ('ORVEL_CLUSTER_FILE'), 'key_file', getenv ('ORVEL_CLUSTER_KEY'), ...
                    'path', {strsplit(getenv ('ORVEL_CLUSTER_PATH'), ':')});
  data = orvel_crf_data (nInstances, 64, 0.7, 11);
  params = [-0.4; 0.9; 0.6; 0.3];
  model = struct ('nodeFeatures', data.nodeFeatures, 'edgeFeatures', data.edgeFeatures, ...
                  'Y', data.Y, 'nodeMap', data.nodeMap, 'edgeMap', data.edgeMap, ...
                  'nStates', data.nStates, 'edgeEnds', data.edgeEnds, 'V', data.V, 'E', data.E);
  % The tunnel's client end, then connections of our own.
  orvel_crf_cluster (orvel_crf_cluster (hosts, options), 'close');
  conns = pconnect (hosts, struct ('use_tls', false));
  n = numel (hosts);
  for k = 1:n
    rfeval (@addpath, options.path{:}, 0, [], conns(k + 1));
    precv (conns(k + 1));
    reval ('orvel_crf_worker_chunk (precv (sockets(1)), precv (sockets(1)));', conns(k + 1));
    psend (1, conns(k + 1));
    psend (model, conns(k + 1));
  end
  nChunks = ceil (nInstances / 8);
  chunks = mat2cell (1:nInstances, 1, [8 * ones(1, nChunks - 1), nInstances - 8 * (nChunks - 1)]);
  share = round ((0:n) * nChunks / n);
  timed = ['c = precv (sockets(1)); p = precv (sockets(1)); t = tic; ', ...
           'orvel_crf_worker_chunk (1, [], p, c); psend (toc (t), sockets(1));'];
  T = zeros (passes, 3 + n);
  fprintf ('%d servers, %d instances; ms: here the whole, here one share, each server, wall\n', n, nInstances);
  for r = 1:passes
    t = tic;
    for j = 1:nChunks
      orvel_crf_chunk_objective (params, model, model, chunks{j});
    end
    whole = toc (t);
    t = tic;
    for j = 1:share(2)
      orvel_crf_chunk_objective (params, model, model, chunks{j});
    end
    one = toc (t);
    t = tic;
    for k = 1:n
      reval (timed, conns(k + 1));
      psend (chunks(share(k) + 1 : share(k + 1)), conns(k + 1));
      psend (params, conns(k + 1));
    end
    inside = zeros (1, n);
    for k = 1:n
      inside(k) = precv (conns(k + 1));
    end
    wall = toc (t);
    T(r, :) = 1e3 * [whole, one, inside, wall];
    fprintf ('%8.0f %8.0f   %s   %8.0f\n', T(r, 1:2), sprintf ('%6.0f', T(r, 3:2 + n)), T(r, end));
  end
  sclose (conns);
end
