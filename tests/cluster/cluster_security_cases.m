% What reaches the servers that cluster-net started behind their tunnels: a
% client with a wrong key is refused with an error naming the server; a key
% file that others can read is not used; the servers' clear ports listen
% but cannot be reached from the client's namespace, and nothing answers in
% the clear at the package's own ports; the right key still connects.
function cluster_security_cases ()
  pkg load parallel;
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (here, '..', '..', 'demo'));
  addpath (fullfile (here, '..', 'octave'));         % expect_error
  hosts = strsplit (getenv ('ORVEL_CLUSTER_HOSTS'), ' ');
  assert (numel (hosts) == 2, 'the test wants 2 servers');
  % The servers run their own copy of Orvel, not this checkout's.
  secure = struct ('cluster_file', getenv ('ORVEL_CLUSTER_FILE'), 'key_file', getenv ('ORVEL_CLUSTER_KEY'), ...
                   'path', {strsplit(getenv ('ORVEL_CLUSTER_PATH'), ':')});
  wrong = setfield (secure, 'key_file', getenv ('ORVEL_CLUSTER_WRONG_KEY'));

  % A wrong key: server 2 alone asked, server 2 named, within seconds.
  tic;
  err = caught (@() orvel_crf_cluster (hosts(2), wrong));
  assert (strcmp (err.identifier, 'Orvel:cluster:refused'), 'a wrong key: [%s] %s', ...
          err.identifier, err.message);
  assert (~isempty (strfind (err.message, ['server ', hosts{2}, ' refused this client''s key'])) ...
          && isempty (strfind (err.message, hosts{1})), 'the refusal names no server: %s', err.message);
  assert (toc < 20, 'the refusal took %.1f s', toc);
  fprintf ('cluster_security_cases: passed: a wrong key refused: %s\n', err.message);

  % Key files that must not be used: readable by others, or not a key.
  loose = [tempname(), '.psk'];
  copyfile (secure.key_file, loose);
  unwind_protect
    chmod = @(mode) assert (system (sprintf ('chmod %s %s', mode, loose)) == 0);
    chmod ('644');
    expect_error (@() orvel_crf_cluster (hosts, setfield (secure, 'key_file', loose)), 'Orvel:cluster:badKey');
    fid = fopen (loose, 'w');
    fputs (fid, "orvel:0123\n");
    fclose (fid);
    chmod ('600');
    expect_error (@() orvel_crf_cluster (hosts, setfield (secure, 'key_file', loose)), 'Orvel:cluster:badKey');
  unwind_protect_cleanup
    delete (loose);
  end_unwind_protect
  expect_error (@() orvel_crf_cluster (hosts, setfield (secure, 'key_file', loose)), 'Orvel:cluster:badKey');
  fprintf ('cluster_security_cases: passed: key files readable by others or malformed\n');

  % The clear ports: pserver listens on them in server 1's namespace, yet
  % a connection from here is turned away; the package's own ports, where
  % pconnect connects in the clear, have no server on the network.
  net = getenv ('ORVEL_CLUSTER_NET');
  tag = getenv ('ORVEL_CLUSTER_TAG');
  machine = sprintf ('%s-h1', tag);
  for port = [13501 13502]
    assert (system (sprintf ('%s listens %s 1 %d', net, tag, port)) == 0, ...
            'no server listens on the clear port %d', port);
    status = system (sprintf ('timeout 3 bash -c ''exec 3<>/dev/tcp/%s/%d'' 2>/dev/null', machine, port));
    assert (status ~= 0, 'the clear port %d of %s was reached from the client''s namespace', port, machine);
  end
  err = caught (@() orvel_crf_cluster ({machine}, struct ('transport', 'clear')));
  assert (strcmp (err.identifier, 'Orvel:cluster:unreachable'), 'in the clear: [%s] %s', ...
          err.identifier, err.message);
  fprintf ('cluster_security_cases: passed: the clear ports are closed to the network\n');

  % The right key after the wrong one: the tunnel starts again with it.
  cluster = orvel_crf_cluster (hosts, secure);
  data = orvel_crf_data (6, 6, 0.7, 3);
  data.train = 1:6;
  data.lambda = 0.5;
  params = [0.3; -1.2; 0.8; 0.4];
  [ls, gs] = orvel_crf_parallel_objective (params, data, 1, 2);
  [l, g] = orvel_crf_parallel_objective (params, data, cluster, 2);
  assert (isequal (typecast ([l; g], 'uint64'), typecast ([ls; gs], 'uint64')), ...
          'the right key after a wrong one: not the serial bits');
  orvel_crf_cluster (cluster, 'close');
  fprintf ('cluster_security_cases: passed: the right key connects; all cases ran\n');
end
