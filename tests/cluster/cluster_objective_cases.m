% The training objective on a cluster of parallel-package servers that
% cluster-net started, each in a network namespace of its own, through the
% authenticated tunnel by default: the serial bits for any number of servers
% and placement; a plug-in's own error from a server; a server killed
% mid-call or silent past the timeout loses no chunk; a server that comes
% back is connected again; no server left, the client evaluates alone.
function cluster_objective_cases ()
  pkg load parallel;
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (here, '..', '..', 'demo'));
  addpath (fullfile (here, '..', 'octave'));         % expect_error
  hosts = strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' ');
  bits = @(loss, grad) typecast ([loss(:); grad(:)], 'uint64');
  passed ();

  data = orvel_crf_data (12, 8, 0.7, 5);
  data.train = [11 2 7 5 1 9 12 4 3 10];
  data.lambda = 0.5;
  params = [0.3; -1.2; 0.8; 0.4];

  % The tunnel is the default transport: authenticated and encrypted with
  % the key of cluster-net, without the caller asking for it ('auto' is the
  % tunnel where the parallel package has no TLS, as Debian 12's has not).
  % The servers run their own copy of Orvel, not this checkout's.
  secure = struct ('cluster_file', getenv ('ORVEL_CLUSTER_FILE'), 'key_file', getenv ('ORVEL_CLUSTER_KEY'), ...
                   'path', {strsplit(getenv ('ORVEL_CLUSTER_PATH'), ':')});
  expect_error (@() orvel_crf_cluster (hosts, setfield (secure, 'usetls', false)), 'Orvel:cluster:badCall');
  expect_error (@() orvel_crf_cluster (hosts, setfield (secure, 'transport', 'plain')), 'Orvel:cluster:badCall');
  expect_error (@() orvel_crf_cluster (hosts{1}), 'Orvel:cluster:badCall');
  cluster = orvel_crf_cluster (hosts, secure);
  info = orvel_crf_cluster (cluster, 'info');
  assert (strcmp (info.transport, 'tunnel') && isequal (info.live, hosts), 'not the tunnel by default');
  passed ('the tunnel by default, bad calls');

  % Same bits as serial for every chunk size and placement: the chunks of
  % 1, 3 or 4 instances over 1, 2 or 3 servers.
  subsets = {hosts, hosts(1:min (2, end)), hosts(end)};
  clusters = {cluster};
  for s = 2:numel (subsets)
    clusters{s} = orvel_crf_cluster (subsets{s}, secure);
  end
  for chunkSize = [1 3 4]
    [ls, gs] = orvel_crf_parallel_objective (params, data, 1, chunkSize);
    for s = 1:numel (clusters)
      [l, g] = orvel_crf_parallel_objective (params, data, clusters{s}, chunkSize);
      assert (isequal (bits (l, g), bits (ls, gs)), ...
              'chunks of %d on %d servers changed the bits', chunkSize, numel (subsets{s}));
    end
  end
  [ls, gs] = orvel_crf_objective (params, data);
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, numel (data.train));
  assert (isequal (bits (l, g), bits (ls, gs)), 'one chunk: not the serial objective''s bits');
  [l1, g1] = orvel_crf_parallel_objective (params, data, 1, 3);
  for s = 2:numel (clusters)
    orvel_crf_cluster (clusters{s}, 'close');
  end

  passed ('bits for every placement');
  % A changed data set reaches the servers.
  changed = data;
  changed.nodeFeatures(data.train(2), 2, :) = changed.nodeFeatures(data.train(2), 2, :) + 0.25;
  [lx, gx] = orvel_crf_parallel_objective (params, changed, 1, 3);
  [l, g] = orvel_crf_parallel_objective (params, changed, cluster, 3);
  assert (isequal (bits (l, g), bits (lx, gx)) && lx ~= l1, 'the changed data set did not count');

  % A data set compared in more than one piece: a change in its last
  % element alone still reaches the servers.
  large = orvel_crf_data (8200, 8, 0.7, 9);
  large.train = [1 8200];
  large.lambda = 0.5;
  assert (numel (large.nodeFeatures) > 2^20, 'the large data set fits in one piece');
  orvel_crf_parallel_objective (params, large, cluster, 1);
  large.nodeFeatures(end) = large.nodeFeatures(end) + 0.5;
  [lx, gx] = orvel_crf_parallel_objective (params, large, 1, 1);
  [l, g] = orvel_crf_parallel_objective (params, large, cluster, 1);
  assert (isequal (bits (l, g), bits (lx, gx)), 'a change past the first piece did not count');
  passed ('changed data set');
  % A plug-in's error on a server arrives as its own message and identifier,
  % a class error without one and a complex feature array with one, and the
  % connections are ready for the next call.
  relabelled = data;
  relabelled.Y = double (data.Y);
  complexFeatures = data;
  complexFeatures.nodeFeatures = complex (data.nodeFeatures);
  for bad = {relabelled, complexFeatures}
    serial = caught (@() orvel_crf_parallel_objective (params, bad{1}, 1, 3));
    remote = caught (@() orvel_crf_parallel_objective (params, bad{1}, cluster, 3));
    assert (~isempty (serial.message) && strcmp (remote.message, serial.message) ...
            && strcmp (remote.identifier, serial.identifier), ...
            'the server''s error [%s] %s, the plug-in''s [%s] %s', remote.identifier, ...
            remote.message, serial.identifier, serial.message);
  end
  assert (~isempty (serial.identifier));
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, 3);
  assert (isequal (bits (l, g), bits (l1, g1)), 'a call after a server''s error changed the bits');

  passed ('a plug-in''s error from a server');
  assert (numel (hosts) == 3, 'the test wants 3 servers');
  tag = getenv ('ORVEL_CLUSTER_TAG');
  net = @(what, k) assert (system (sprintf ('%s %s %s %d', getenv ('ORVEL_CLUSTER_NET'), ...
                                                 what, tag, k)) == 0, 'cluster-net %s failed', what);

  % Server 2 killed mid-call: stopped first, so it cannot answer before the
  % kill a second later, while the call waits for it. Its chunks run on the
  % others; the next calls need no new connection.
  stamp = [tempname(), '.killed'];
  net ('stop', 2);
  system (sprintf ('(sleep 1; %s kill %s 2; date +%%s.%%N > %s) &', getenv ('ORVEL_CLUSTER_NET'), ...
                   tag, stamp));
  lastwarn ('');
  started = time ();
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, 1);
  ended = time ();
  killed = str2double (fileread (stamp));
  delete (stamp);
  assert (started < killed && killed < ended + 0.5, 'the kill did not land during the call');
  [~, id] = lastwarn ();
  assert (strcmp (id, 'Orvel:cluster:lost'), 'no warning of the lost server');
  [l1s, g1s] = orvel_crf_parallel_objective (params, data, 1, 1);
  assert (isequal (bits (l, g), bits (l1s, g1s)), 'losing a server changed the bits');
  info = orvel_crf_cluster (cluster, 'info');
  assert (isequal (info.live, hosts([1 3])), 'server 2 still counted');
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, 3);
  assert (isequal (bits (l, g), bits (l1, g1)));

  passed ('server killed mid-call');
  % Back again: connected by asking, then in use.
  net ('start', 2);
  cluster = orvel_crf_cluster (cluster);
  info = orvel_crf_cluster (cluster, 'info');
  assert (isequal (info.live, hosts), 'server 2 not connected again');
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, 3);
  assert (isequal (bits (l, g), bits (l1, g1)));

  passed ('server connected again');
  % A server that stops answering without closing its connection counts as
  % lost after the timeout.
  patient = orvel_crf_cluster (hosts, setfield (secure, 'timeout', 2));
  net ('stop', 3);
  lastwarn ('');
  tic;
  [l, g] = orvel_crf_parallel_objective (params, data, patient, 1);
  assert (toc < 20, 'the timeout did not end the wait');
  [~, id] = lastwarn ();
  assert (strcmp (id, 'Orvel:cluster:lost') && isequal (bits (l, g), bits (l1s, g1s)), ...
          'a silent server: %s', lastwarn ());
  info = orvel_crf_cluster (patient, 'info');
  assert (isequal (info.live, hosts(1:2)));
  net ('kill', 3);

  passed ('silent server past the timeout');
  % No server left: the client evaluates every chunk.
  net ('kill', 1);
  net ('kill', 2);
  lastwarn ('');
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, 3);
  assert (isequal (bits (l, g), bits (l1, g1)), 'the client alone changed the bits');
  [~, id] = lastwarn ();
  assert (strcmp (id, 'Orvel:cluster:lost'));
  info = orvel_crf_cluster (cluster, 'info');
  assert (isempty (info.live));
  passed ('no server left');
  fprintf ('cluster_objective_cases: all cases ran and passed on %d servers\n', numel (hosts));
end

% Names a case that passed, with the seconds since the one before.
function passed (name)
  persistent last
  if (nargin > 0)
    fprintf ('cluster_objective_cases: passed: %s (%.1f s)\n', name, toc (last));
  end
  last = tic;
end
