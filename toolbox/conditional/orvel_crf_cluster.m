function varargout = orvel_crf_cluster (varargin)
  % ORVEL_CRF_CLUSTER  Servers of a parallel-package cluster for the training objective.
  %   CLUSTER = ORVEL_CRF_CLUSTER (HOSTS) connects (pconnect) to the servers
  %   that run on the machines HOSTS, a cell of names of the cluster file,
  %   authenticated and encrypted (see option transport).
  %   [LOSS, GRAD] = orvel_crf_parallel_objective (PARAMS, DATA, CLUSTER)
  %   then evaluates its chunks on those servers. For servers that a Slurm
  %   job started (scripts/orvel-slurm-job), HOSTS are the names that
  %   'orvel-cluster-node job-names CLUSTERFILE JOBID' prints (docs/cluster.md).
  %   CLUSTER = ORVEL_CRF_CLUSTER (HOSTS, OPTIONS) takes a struct of options:
  %     transport      how the connections are protected:
  %                    'auto' (default): 'tls' where this machine's parallel
  %                      package has TLS, else 'tunnel';
  %                    'tunnel': every connection through a TLS tunnel
  %                      (stunnel) authenticated by the pre-shared key of
  %                      key_file; this function starts the client's end
  %                      and scripts/orvel-cluster-node the servers' (see
  %                      README); the package's own connections run in the
  %                      clear only between loopback addresses;
  %                    'tls': the package's TLS with SRP authentication
  %                      (options password_file and user);
  %                    'clear': everything in the clear, without any check
  %                      of who connects: only on a network that no one
  %                      else reaches, and only when asked for.
  %     cluster_file   for 'tunnel': the machines, one "NAME ADDRESS" a
  %                    line, NAME resolving here to its loopback address
  %                    (default ~/.orvel/cluster)
  %     key_file       for 'tunnel': the pre-shared key, one line
  %                    IDENTITY:HEX readable by its owner only (default
  %                    ~/.orvel/cluster.psk)
  %     password_file  for 'tls': the client's auth file (default: the one
  %                    the parallel package looks for)
  %     user           for 'tls': user name; the password is then asked for
  %     path           folders each server adds to its path (default: the
  %                    folders of this file and of the plug-ins here, so
  %                    every server must hold Orvel at the same place)
  %     timeout        seconds a call waits for the servers' answers before
  %                    it counts those still silent as lost (default Inf;
  %                    sending a data set to a server is not bounded by it)
  %   CLUSTER = ORVEL_CRF_CLUSTER (CLUSTER) connects again to every host of
  %   CLUSTER, such as a server that was lost and came back; hosts that still
  %   cannot be reached are left out with a warning.
  %   INFO = ORVEL_CRF_CLUSTER (CLUSTER, 'info') is a struct: hosts, live
  %   (the hosts in use), transport.  ORVEL_CRF_CLUSTER (CLUSTER, 'close')
  %   closes the connections; a later call connects again. The client's
  %   tunnel (one stunnel process per user, started by the first cluster)
  %   stays up for later clusters; it is started anew when the cluster file
  %   or key file of a cluster differs, and its pid is in
  %   <tempdir>/orvel-tunnel-<uid>-<net namespace>/stunnel.pid.
  %
  %   Errors: Orvel:cluster:refused (a server refused this client's key; the
  %   message names it), Orvel:cluster:unreachable, Orvel:cluster:noTls
  %   (transport 'tls' where the package has no TLS, as Debian 12's has
  %   not), Orvel:cluster:noTunnel (no stunnel, or a name of HOSTS that does
  %   not resolve to a loopback address), Orvel:cluster:badKey (a key file
  %   that others can read or of the wrong form), Orvel:cluster:noOrvel (a
  %   server lacks the Orvel functions on the folders of option path).
  %   Warning Orvel:cluster:slow: this machine's loopback delays
  %   acknowledgements, which costs each call through the tunnel about
  %   88 ms (see README, orvel-cluster-node quickack).
  %
  %   [CHUNKLOSS, CHUNKGRAD] = ORVEL_CRF_CLUSTER (CLUSTER, 'evaluate', KEY,
  %   MODEL, PARAMS, CHUNKS) is orvel_crf_parallel_objective's part: chunk c's
  %   loss and gradient, orvel_crf_chunk_objective of CHUNKS{c}, whichever
  %   server evaluates it, so that the caller's sum in chunk order gives the
  %   same bits for any number of servers and any placement (the servers
  %   must run the same Orvel build and C library). Each server keeps MODEL
  %   under KEY (orvel_crf_worker_chunk) and gets it once per connection.
  %   [CHUNKLOSS, CHUNKGRAD, STALE] = ORVEL_CRF_CLUSTER (CLUSTER, 'evaluate',
  %   KEY, MODEL, PARAMS, CHUNKS, UNCHANGED) compares the arrays
  %   UNCHANGED{1}{p} and UNCHANGED{2}{p} (of the same shapes and classes)
  %   while the servers work; when any differ, KEY names an older data set,
  %   the answers are dropped and STALE is true (the caller evaluates again
  %   under a new key).
  %   A server that dies or stops answering closes the whole network of the
  %   parallel package: the chunks whose results had arrived are kept, the
  %   others run again on the servers that can still be reached (connected
  %   anew) or, when none can, here, with a warning Orvel:cluster:lost. A
  %   plug-in's error on a server is raised here with its own message and
  %   identifier.
  %
  %   MATLAB has no pconnect: its form of the objective is parfor over a
  %   cluster profile (see orvel_crf_parallel_objective and the README).
  %
  %   Example (needs servers running on node1 and node2, so not run by the
  %   help test):
  %     data = orvel_crf_data (64, 32, 0.7, 1);  data.train = 1:64;  data.lambda = 1;
  %     cluster = orvel_crf_cluster ({'node1', 'node2'});
  %     [loss, grad] = orvel_crf_parallel_objective (zeros (4, 1), data, cluster);
  %     orvel_crf_cluster (cluster, 'close');
  if (nargin >= 1 && iscell (varargin{1}))
    varargout{1} = connect (varargin{:});
    return;
  end
  cluster = varargin{1};
  if (~isstruct (cluster) || ~isfield (cluster, 'id'))
    error ('Orvel:cluster:badCall', ...
           'orvel_crf_cluster: the first argument is a cell of host names or a cluster it made');
  end
  if (nargin == 1)
    varargout{1} = reconnect (cluster);
    return;
  end
  switch (varargin{2})
    case 'evaluate'
      [varargout{1}, varargout{2}, varargout{3}] = evaluate (cluster, varargin{3:end});
    case 'info'
      net = network (cluster);
      varargout{1} = struct ('hosts', {cluster.hosts}, 'live', {cluster.hosts(net.hosts)}, ...
                             'transport', cluster.options.transport);
    case 'close'
      net = network (cluster);
      close_network (net);
      net.hosts = [];
      network (cluster, net);
    otherwise
      error ('Orvel:cluster:badCall', 'orvel_crf_cluster: unknown request ''%s''', varargin{2});
  end
end

function cluster = connect (hosts, options)
  if (nargin < 2)
    options = struct ();
  end
  if (isempty (hosts) || ~iscellstr (hosts))
    error ('Orvel:cluster:badCall', 'orvel_crf_cluster: HOSTS must be a cell of host names');
  end
  if (isempty (pkg ('list', 'parallel')))
    error ('Orvel:cluster:noPackage', ...
           'orvel_crf_cluster: needs Octave''s parallel package (pkg install, or Debian''s octave-parallel)');
  end
  pkg load parallel;
  persistent nMade
  folders = {fileparts(mfilename ('fullpath')), fileparts(which ('Orvel_Cond_PseudoLoss'))};
  home = getenv ('HOME');
  defaults = struct ('transport', 'auto', 'cluster_file', fullfile (home, '.orvel', 'cluster'), ...
                     'key_file', fullfile (home, '.orvel', 'cluster.psk'), ...
                     'password_file', '', 'user', '', 'timeout', Inf, ...
                     'path', {folders(~cellfun (@isempty, folders))});
  names = fieldnames (options);
  for k = 1:numel (names)
    if (~isfield (defaults, names{k}))
      error ('Orvel:cluster:badCall', 'orvel_crf_cluster: unknown option ''%s''', names{k});
    end
    defaults.(names{k}) = options.(names{k});
  end
  if (~any (strcmp (defaults.transport, {'auto', 'tunnel', 'tls', 'clear'})))
    error ('Orvel:cluster:badCall', ...
           'orvel_crf_cluster: option transport is ''auto'', ''tunnel'', ''tls'' or ''clear''');
  end
  if (strcmp (defaults.transport, 'auto'))
    defaults.transport = 'tunnel';
    if (package_has_tls ())
      defaults.transport = 'tls';
    end
  end
  if (isempty (nMade))
    nMade = 0;
  end
  nMade = nMade + 1;
  cluster = struct ('id', [clock(), nMade], 'hosts', {hosts(:)'}, 'options', defaults);
  if (strcmp (defaults.transport, 'tunnel'))
    open_tunnel (defaults, cluster.hosts);
  end
  net = open_network (cluster, 1:numel (hosts));
  network (cluster, net);
end

% Whether this machine's parallel package was built with TLS: without it,
% pconnect refuses use_tls true before it connects to anything.
function has = package_has_tls ()
  persistent known
  if (isempty (known))
    try
      c = pconnect ({'127.0.0.1'}, struct ('use_tls', true));
      sclose (c);
      known = true;
    catch err
      known = isempty (strfind (err.message, 'TLS not available'));
    end
  end
  has = known;
end

function cluster = reconnect (cluster)
  close_network (network (cluster));
  if (strcmp (cluster.options.transport, 'tunnel'))
    open_tunnel (cluster.options, cluster.hosts);
  end
  network (cluster, open_reachable (cluster, 1:numel (cluster.hosts)));
end

% The connections of each cluster of this session: NET.conns (pconnect's,
% first the client), NET.hosts (the numbers in cluster.hosts of the servers
% conns(2:end)), NET.keys (the data-set key each of those holds).
% NETWORK (CLUSTER) reads, NETWORK (CLUSTER, NET) stores. A cluster this
% session does not know (after clear) is connected again.
function net = network (cluster, net)
  persistent ids nets
  if (isempty (ids))
    ids = {};
    nets = {};
  end
  k = find (cellfun (@(id) isequal (id, cluster.id), ids), 1);
  if (nargin > 1)
    if (isempty (k))
      k = numel (ids) + 1;
      ids{k} = cluster.id;
    end
    nets{k} = net;
  elseif (isempty (k))
    net = open_reachable (cluster, 1:numel (cluster.hosts));
    ids{end + 1} = cluster.id;
    nets{end + 1} = net;
  else
    net = nets{k};
  end
end

function net = open_network (cluster, which)
  [net, err] = try_network (cluster, which);
  if (~isempty (err))
    error (err);
  end
end

% Connects to the servers WHICH of CLUSTER. On failure NET is empty and ERR
% the error to raise; LOST then names the numbers in cluster.hosts of the
% servers that could not be reached, if the failure names them.
function [net, err, lost] = try_network (cluster, which)
  opt = cluster.options;
  net = [];
  err = [];
  lost = [];
  args = struct ('use_tls', strcmp (opt.transport, 'tls'));
  if (args.use_tls && ~isempty (opt.password_file))
    args.password_file = opt.password_file;
  end
  if (args.use_tls && ~isempty (opt.user))
    args.user = opt.user;
  end
  hosts = cluster.hosts(which);
  if (strcmp (opt.transport, 'tunnel'))
    files = tunnel_files (opt);
    logStart = file_bytes (files.log);
  end
  try
    conns = pconnect (hosts, args);
  catch failure
    if (strcmp (opt.transport, 'tunnel'))
      [err, named] = tunnel_error (failure.message, hosts, opt, files.log, logStart);
    else
      [err, named] = connect_error (failure.message, hosts, opt);
    end
    lost = which(named);
    return;
  end
  net = struct ('conns', conns, 'hosts', which, 'keys', {cell(1, numel (which))});
  % Each server is a fresh Octave session: it needs Orvel on its path.
  folders = opt.path;
  for k = 1:numel (which)
    rfeval (@addpath, folders{:}, 0, [], conns(k + 1));
    rfeval (@(names) cellfun (@exist, names), {'Orvel_Cond_PseudoLoss', 'orvel_crf_server_chunks'}, ...
            1, [], conns(k + 1));
  end
  for k = 1:numel (which)
    precv (conns(k + 1));
    found = precv (conns(k + 1));
    if (~all (found{1}))
      close_network (net);
      net = [];
      err = make_error ('Orvel:cluster:noOrvel', ...
                        'orvel_crf_cluster: server %s finds no Orvel in %s; install it there or set options.path', ...
                        hosts{k}, strjoin (folders, ', '));
      return;
    end
  end
end

function err = make_error (id, varargin)
  err = struct ('identifier', id, 'message', sprintf (varargin{:}));
end

% pconnect's error without a tunnel; NAMED marks the hosts it names as
% unreachable.
function [err, named] = connect_error (message, hosts, opt)
  names = strjoin (hosts, ', ');
  named = cellfun (@(h) ~isempty (strfind (message, ['connect to ', h])) ...
                        && strcmp (message(end - numel (h) + 1 : end), h), hosts);
  if (~isempty (strfind (message, 'TLS not available')))
    err = make_error ('Orvel:cluster:noTls', ...
                      ['orvel_crf_cluster: this machine''s parallel package was built without TLS (%s): ', ...
                       'use transport ''tunnel'' (the default there)'], message);
  elseif (~isempty (strfind (message, 'getaddrinfo')))
    err = make_error ('Orvel:cluster:unreachable', ...
                      'orvel_crf_cluster: cannot resolve a host name among %s (%s)', names, message);
  elseif (any (named))
    err = make_error ('Orvel:cluster:unreachable', ...
                      'orvel_crf_cluster: cannot reach server %s (%s); is pserver running there?', ...
                      strjoin (hosts(named), ', '), message);
  elseif (strcmp (opt.transport, 'tls'))
    file = opt.password_file;
    if (isempty (file))
      file = 'the default client auth file';
    end
    err = make_error ('Orvel:cluster:refused', ...
                      ['orvel_crf_cluster: the servers %s did not accept this client''s authentication (%s): ', ...
                       'a key, in %s, that their passwd file does not hold is refused'], names, message, file);
  else
    err = make_error ('Orvel:cluster:unreachable', 'orvel_crf_cluster: cannot connect to %s (%s)', ...
                      names, message);
  end
end

% pconnect's error through the tunnel: pconnect only sees its local end
% close, so the tunnel's log since LOGSTART says why. A failed handshake
% is a wrong key (the server's or this one); a failed connect, a server
% that is not running. NAMED marks the hosts found unreachable.
function [err, named] = tunnel_error (message, hosts, opt, logFile, logStart)
  named = false (1, numel (hosts));
  refused = named;
  detail = cell (1, numel (hosts));
  for attempt = 1:20
    text = '';
    fid = fopen (logFile, 'r');
    if (fid >= 0)
      fseek (fid, logStart, 'bof');
      text = fread (fid, Inf, 'char=>char')';
      fclose (fid);
    end
    % "LOG5[7]: Service [NAME-cmd] accepted connection ..." gives
    % connection 7's server; its later LOG3[7] lines the failure.
    opened = regexp (text, 'LOG\d\[(\d+)\]: Service \[([^\]\s]+)-(?:cmd|data)\] accepted', 'tokens');
    for o = 1:numel (opened)
      k = find (strcmp (hosts, opened{o}{2}), 1);
      if (isempty (k))
        continue;
      end
      lines = regexp (text, ['LOG3\[', opened{o}{1}, '\]: ([^\n]*)'], 'tokens');
      for l = 1:numel (lines)
        line = lines{l}{1};
        if (strncmp (line, 'SSL_', 4))
          refused(k) = true;
          detail{k} = line;
        elseif (~isempty (strfind (line, 'connect')) && ~refused(k))
          named(k) = true;
          detail{k} = line;
        end
      end
    end
    if (any (refused | named))
      break;
    end
    pause (0.05);            % the tunnel may not have written its log yet
  end
  named = named & ~refused;
  if (any (refused))
    k = find (refused, 1);
    err = make_error ('Orvel:cluster:refused', ...
                      ['orvel_crf_cluster: server %s refused this client''s key: the TLS handshake of its ', ...
                       'tunnel failed (%s). Every machine needs the same key file as %s'], ...
                      strjoin (hosts(refused), ', '), detail{k}, opt.key_file);
  elseif (any (named))
    k = find (named, 1);
    err = make_error ('Orvel:cluster:unreachable', ...
                      ['orvel_crf_cluster: cannot reach server %s through its tunnel (%s); are its ', ...
                       'tunnel and pserver running there (orvel-cluster-node start)?'], ...
                      strjoin (hosts(named), ', '), detail{k});
  else
    err = make_error ('Orvel:cluster:unreachable', ...
                      'orvel_crf_cluster: cannot connect to %s through the tunnel (%s; see %s)', ...
                      strjoin (hosts, ', '), message, logFile);
  end
end

function n = file_bytes (file)
  d = dir (file);
  n = 0;
  if (~isempty (d))
    n = d.bytes;
  end
end

% The client's tunnel: one stunnel process per user and network namespace
% with a client service for every NAME of the cluster file that resolves
% here to a loopback address, where pconnect finds it (ports 12502 and
% 12501), passing to port 12512 and 12511 of NAME's ADDRESS. It stays up
% for later clusters of the same files and is started again when they
% change.
function files = tunnel_files (opt)
  [~, ns] = system ('readlink /proc/self/ns/net 2>/dev/null');
  ns = regexprep (ns, '\D', '');
  dir = fullfile (tempdir (), sprintf ('orvel-tunnel-%d-%s', getuid (), ns));
  files = struct ('dir', dir, 'conf', fullfile (dir, 'stunnel.conf'), ...
                  'pid', fullfile (dir, 'stunnel.pid'), 'log', fullfile (dir, 'stunnel.log'));
end

function open_tunnel (opt, hosts)
  [status, ~] = system ('command -v stunnel >/dev/null 2>&1');
  if (status ~= 0)
    error ('Orvel:cluster:noTunnel', ...
           'orvel_crf_cluster: transport ''tunnel'' needs stunnel (apt-get install stunnel4)');
  end
  identity = check_key (opt.key_file);
  keyFile = canonicalize_file_name (opt.key_file);
  [names, addresses] = read_cluster_file (opt.cluster_file);
  missing = setdiff (hosts, names);
  if (~isempty (missing))
    error ('Orvel:cluster:badCall', 'orvel_crf_cluster: %s not in the cluster file %s', ...
           strjoin (missing, ', '), opt.cluster_file);
  end
  files = tunnel_files (opt);
  conf = sprintf ('pid = %s\noutput = %s\ndebug = notice\nforeground = no\n', files.pid, files.log);
  for k = 1:numel (names)
    [~, out] = system (sprintf ('getent ahostsv4 %s 2>/dev/null', names{k}));
    local = regexp (out, '^\S+', 'match', 'once');
    if (~strncmp (local, '127.', 4))
      if (any (strcmp (hosts, names{k})))
        error ('Orvel:cluster:noTunnel', ...
               ['orvel_crf_cluster: %s resolves here to ''%s'', not to the loopback address of its ', ...
                'tunnel: add the lines of ''orvel-cluster-node hosts %s'' to /etc/hosts'], ...
               names{k}, strtrim (local), opt.cluster_file);
      end
      continue;
    end
    for channel = {{'cmd', 12502, 12512}, {'data', 12501, 12511}}
      c = channel{1};
      conf = [conf, sprintf(['[%s-%s]\nclient = yes\naccept = %s:%d\nconnect = %s:%d\n', ...
                             'PSKsecrets = %s\nPSKidentity = %s\n'], ...
                            names{k}, c{1}, local, c{2}, addresses{k}, c{3}, keyFile, identity)];
    end
  end
  warn_delayed_acks ();
  if (tunnel_running (files) && strcmp (fileread (files.conf), conf))
    return;
  end
  stop_tunnel (files);
  system (sprintf ('mkdir -p -m 700 ''%s''', files.dir));
  fid = fopen (files.conf, 'w');
  fputs (fid, conf);
  fclose (fid);
  [status, out] = system (sprintf ('stunnel %s 2>&1', files.conf));
  for wait = 1:100
    if (status ~= 0 || tunnel_running (files))
      break;
    end
    pause (0.05);
  end
  if (status ~= 0 || ~tunnel_running (files))
    error ('Orvel:cluster:noTunnel', 'orvel_crf_cluster: the tunnel did not start (%s; see %s)', ...
           strtrim (out), files.log);
  end
end

% Once a session: loopback without quickack makes every call wait about
% 88 ms on delayed acknowledgements (see orvel-cluster-node quickack).
function warn_delayed_acks ()
  persistent checked
  if (isempty (checked))
    checked = true;
    [status, routes] = system ('ip route show table local 127.0.0.0/8 2>/dev/null');
    if (status == 0 && ~isempty (routes) && isempty (strfind (routes, 'quickack 1')))
      warning ('Orvel:cluster:slow', ['orvel_crf_cluster: this machine delays acknowledgements over ', ...
               'loopback, which adds about 88 ms to each call through the tunnel: run ', ...
               '''sudo scripts/orvel-cluster-node quickack'' (README)']);
    end
  end
end

function running = tunnel_running (files)
  running = false;
  if (exist (files.pid, 'file'))
    pid = str2double (fileread (files.pid));
    running = ~isnan (pid) && exist (files.conf, 'file') && kill (pid, 0) == 0;
  end
end

function stop_tunnel (files)
  if (tunnel_running (files))
    kill (str2double (fileread (files.pid)), 15);
    for wait = 1:100
      if (~tunnel_running (files))
        break;
      end
      pause (0.02);
    end
  end
end

% The key file's identity, after checking that only its owner can read it
% and that it holds one line IDENTITY:HEX.
function identity = check_key (file)
  [info, failed] = stat (file);
  if (failed ~= 0)
    error ('Orvel:cluster:badKey', 'orvel_crf_cluster: cannot read the key file %s (see README)', file);
  end
  if (info.uid ~= getuid () || ~all (info.modestr(5:10) == '-'))
    error ('Orvel:cluster:badKey', ...
           'orvel_crf_cluster: the key file %s must be yours and readable by you alone (chmod 600)', file);
  end
  line = regexp (fileread (file), '^([A-Za-z0-9._-]+):[0-9a-fA-F]{32,}\s*$', 'tokens', 'once');
  if (isempty (line))
    error ('Orvel:cluster:badKey', ...
           'orvel_crf_cluster: the key file %s must hold one line IDENTITY:HEX of at least 32 hex digits', ...
           file);
  end
  identity = line{1};
end

function [names, addresses] = read_cluster_file (file)
  if (~exist (file, 'file'))
    error ('Orvel:cluster:badCall', 'orvel_crf_cluster: no cluster file %s (see README)', file);
  end
  lines = strsplit (regexprep (fileread (file), '#[^\n]*', ''), "\n");
  lines = strtrim (lines(~cellfun (@isempty, strtrim (lines))));
  fields = regexp (lines, '^([A-Za-z0-9._-]+)\s+([A-Za-z0-9.:_-]+)$', 'tokens', 'once');
  if (any (cellfun (@isempty, fields)))
    error ('Orvel:cluster:badCall', 'orvel_crf_cluster: %s: every line must be NAME ADDRESS', file);
  end
  names = cellfun (@(f) f{1}, fields, 'UniformOutput', false);
  addresses = cellfun (@(f) f{2}, fields, 'UniformOutput', false);
end

% Connects to those of the hosts WHICH that answer, leaving out, with a
% warning, each one the failure names as unreachable.
function net = open_reachable (cluster, which)
  while (true)
    if (isempty (which))
      net = struct ('conns', [], 'hosts', [], 'keys', {{}});
      return;
    end
    [net, err, lost] = try_network (cluster, which);
    if (isempty (err))
      return;
    end
    if (~strcmp (err.identifier, 'Orvel:cluster:unreachable') || isempty (lost))
      error (err);
    end
    warning ('Orvel:cluster:lost', 'orvel_crf_cluster: left out server %s: %s', ...
             strjoin (cluster.hosts(lost), ', '), err.message);
    which = which(~ismember (which, lost));
  end
end

function close_network (net)
  if (~isempty (net.hosts))
    try
      sclose (net.conns);
    catch
      % already closed by the package when a server was lost
    end
  end
end

function [chunkLoss, chunkGrad, stale] = evaluate (cluster, key, model, params, chunks, unchanged)
  if (nargin < 6)
    unchanged = [];
  end
  stale = false;
  nChunks = numel (chunks);
  chunkLoss = zeros (1, nChunks);
  chunkGrad = zeros (numel (params), nChunks);
  pending = true (1, nChunks);
  net = network (cluster);
  failure = [];
  nLost = 0;
  while (any (pending) && isempty (failure))
    if (isempty (net.hosts) && nLost <= numel (cluster.hosts))
      net = open_reachable (cluster, 1:numel (cluster.hosts));
    end
    if (isempty (net.hosts) || nLost > numel (cluster.hosts))
      warning ('Orvel:cluster:lost', ...
               'orvel_crf_cluster: no server left to answer; %d chunks run here', sum (pending));
      for c = find (pending)
        [chunkLoss(c), chunkGrad(:, c)] = orvel_crf_chunk_objective (params, model, model, chunks{c});
      end
      break;
    end
    [chunkLoss, chunkGrad, pending, net, failure, lost, stale] = ...
      send_and_collect (cluster, net, key, model, params, chunks, chunkLoss, chunkGrad, pending, unchanged);
    unchanged = [];
    if (~isempty (lost))
      nLost = nLost + 1;
      % The package has closed every connection: connect again without the
      % servers that failed to answer in time, if any, else with all that
      % pconnect still reaches.
      close_network (net);
      warning ('Orvel:cluster:lost', ...
               'orvel_crf_cluster: lost the connection to the servers (%s); %d chunks run again', ...
               lost, sum (pending));
      keep = net.hosts;
      if (~isempty (net.slow))
        keep = setdiff (keep, net.slow);
      end
      net = open_reachable (cluster, keep);
    end
    if (stale)
      failure = [];
      break;
    end
  end
  network (cluster, net);
  if (~isempty (failure))
    rethrow (failure);
  end
end

% One round: the pending chunks cut into a few consecutive blocks per
% server, each block one request. Each server holds two requests at a time,
% so that it never waits for the next, and gets the next block when one
% comes back: a server slowed by other work takes fewer blocks and the
% round does not wait for its share. UNCHANGED (a cell of two cells of
% arrays of the same shapes) is compared piece by piece once the first
% requests are out, between the answers, so that the comparison never
% keeps a server waiting for its next block; STALE when they differ, found
% before this returns in every case. After a plug-in's error or a stale
% data set no more blocks go out, and the answers still due are read, so
% the connections are ready for the next call. Which server evaluates which
% chunk changes no bits.
function [chunkLoss, chunkGrad, pending, net, failure, lost, stale] = ...
    send_and_collect (cluster, net, key, model, params, chunks, chunkLoss, chunkGrad, pending, unchanged)
  failure = [];
  lost = '';
  stale = false;
  net.slow = [];
  todo = find (pending);
  nServers = min (numel (net.hosts), numel (todo));
  nBlocks = min (numel (todo), 4 * nServers);
  first = round ((0:nBlocks) * numel (todo) / nBlocks);
  blocks = cell (1, nBlocks);
  for b = 1:nBlocks
    blocks{b} = todo(first(b) + 1 : first(b + 1));
  end
  blockFailure = cell (1, nBlocks);
  inFlight = cell (1, nServers);          % block numbers, oldest first
  next = 1;
  comparing = comparison (unchanged);
  try
    for k = 1:nServers
      conn = net.conns(k + 1);
      if (~isequal (net.keys{k}, key))
        % The server waits in precv before the data set is sent: psend of
        % more than the socket buffers hold would wait for it forever.
        reval ('orvel_crf_worker_chunk (precv (sockets(1)), precv (sockets(1)));', conn);
        psend (key, conn);
        psend (model, conn);
      end
    end
    for depth = 1:2
      for k = 1:nServers
        if (next <= nBlocks)
          inFlight{k}(end + 1) = next;
          send_block (net.conns(k + 1), key, params, chunks(blocks{next}));
          next = next + 1;
        end
      end
    end
    stop = false;
    deadline = cluster.options.timeout;
    started = tic;
    waiting = find (~cellfun (@isempty, inFlight));
    while (~isempty (waiting))
      wait = deadline - toc (started);
      if (wait <= 0)
        net.slow = net.hosts(waiting);
        lost = sprintf ('no answer from %s within %g s', ...
                        strjoin (cluster.hosts(net.slow), ', '), deadline);
        break;
      end
      if (~comparing.done)
        wait = 0;                          % a look, then a piece of the comparison
      elseif (isinf (wait))
        wait = -1;
      end
      ready = select_sockets (net.conns(waiting + 1), wait);
      if (~comparing.done && ~any (ready))
        comparing = compare_piece (comparing);
        stale = ~comparing.same;
        stop = stop || stale;
        continue;
      end
      for k = waiting(ready)
        reply = precv (net.conns(k + 1));
        b = inFlight{k}(1);
        inFlight{k}(1) = [];
        m = numel (blocks{b});
        holds = reply(1) ~= 0;
        if (reply(1) == 1)
          chunkLoss(blocks{b}) = reply(2 : m + 1);
          chunkGrad(:, blocks{b}) = reshape (reply(m + 2 : m + 1 + numel (params) * m), [], m);
          pending(blocks{b}) = false;
        elseif (reply(1) == -1)
          nId = reply(2);
          nMessage = reply(nId + 3);
          blockFailure{b} = struct ('identifier', char (reply(3 : nId + 2)), ...
                                    'message', char (reply(nId + 4 : nId + 3 + nMessage)));
          stop = true;
        end
        if (holds)
          net.keys{k} = key;
        else
          net.keys{k} = [];                % its blocks stay pending for the next round
        end
        if (holds && ~stop && next <= nBlocks)
          inFlight{k}(end + 1) = next;
          send_block (net.conns(k + 1), key, params, chunks(blocks{next}));
          next = next + 1;
        end
      end
      waiting = find (~cellfun (@isempty, inFlight));
    end
  catch err
    lost = err.message;
  end
  while (~comparing.done)
    comparing = compare_piece (comparing);
  end
  stale = ~comparing.same;
  if (~isempty (lost))
    return;
  end
  % The first chunk's error counts, as in a serial loop: every block before
  % a failed one went out first and has answered.
  b = find (~cellfun (@isempty, blockFailure), 1);
  if (~isempty (b))
    failure = blockFailure{b};
  end
end

% The state of a comparison of the arrays PAIRS{1}{p} with PAIRS{2}{p}
% (none when PAIRS is empty): done, same, and where the next piece starts.
function c = comparison (pairs)
  c = struct ('done', isempty (pairs), 'same', true, 'pairs', {pairs}, 'array', 1, 'at', 1);
end

% About a millisecond of the comparison C: up to 2^20 elements of one pair.
function c = compare_piece (c)
  x = c.pairs{1}{c.array};
  y = c.pairs{2}{c.array};
  last = min (numel (x), c.at + 2^20 - 1);
  c.same = c.same && isequal (x(c.at : last), y(c.at : last));
  c.at = last + 1;
  if (c.at > numel (x))
    c.array = c.array + 1;
    c.at = 1;
  end
  c.done = ~c.same || c.array > numel (c.pairs{1});
end

% One request: the chunks CHUNKS of the data set KEY at PARAMS.
function send_block (conn, key, params, chunks)
  lengths = cellfun (@numel, chunks);
  request = [numel(key), key, numel(params), params(:)', numel(lengths), lengths, double([chunks{:}])];
  request(end + 1 : orvel_crf_server_chunks ()) = 0;   % see there why
  reval ('psend (orvel_crf_server_chunks (precv (sockets(1))), sockets(1));', conn);
  psend (request, conn);
end
