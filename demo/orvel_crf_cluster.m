function varargout = orvel_crf_cluster (varargin)
  % ORVEL_CRF_CLUSTER  Servers of a parallel-package cluster for the training objective.
  %   CLUSTER = ORVEL_CRF_CLUSTER (HOSTS) connects (pconnect) to the servers
  %   that pserver runs on the machines HOSTS, a cell of host names that
  %   every machine resolves, with TLS and SRP authentication.
  %   [LOSS, GRAD] = orvel_crf_parallel_objective (PARAMS, DATA, CLUSTER)
  %   then evaluates its chunks on those servers.
  %   CLUSTER = ORVEL_CRF_CLUSTER (HOSTS, OPTIONS) takes a struct of options:
  %     use_tls        true (default): authenticated and encrypted. false
  %                    sends everything in the clear, without any check of
  %                    who connects: only on a network that no one else
  %                    reaches, and only when the caller says so.
  %     password_file  the client's auth file (default: the one the
  %                    parallel package looks for, see README)
  %     user           user name; the password is then asked for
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
  %   (the hosts in use).  ORVEL_CRF_CLUSTER (CLUSTER, 'close') closes the
  %   connections; a later call connects again.
  %
  %   Errors: Orvel:cluster:noTls (this machine's parallel package has no
  %   TLS, as Debian 12's has not: only use_tls false can connect),
  %   Orvel:cluster:refused (a server refused this client's key),
  %   Orvel:cluster:unreachable, Orvel:cluster:noOrvel (a server lacks the
  %   Orvel functions on the folders of option path). The README says how
  %   to start the servers and where the auth files go.
  %
  %   [CHUNKLOSS, CHUNKGRAD] = ORVEL_CRF_CLUSTER (CLUSTER, 'evaluate', KEY,
  %   MODEL, PARAMS, CHUNKS) is orvel_crf_parallel_objective's part: chunk c's
  %   loss and gradient, orvel_crf_chunk_objective of CHUNKS{c}, whichever
  %   server evaluates it, so that the caller's sum in chunk order gives the
  %   same bits for any number of servers and any placement (the servers
  %   must run the same Orvel build and C library). Each server keeps MODEL
  %   under KEY (orvel_crf_worker_chunk) and gets it once per connection.
  %   A server that dies or stops answering closes the whole network of the
  %   parallel package: the chunks whose results had arrived are kept, the
  %   others run again on the servers that can still be reached (connected
  %   anew) or, when none can, here, with a warning Orvel:cluster:lost. A
  %   plug-in's error on a server is raised here with its own message and
  %   identifier.
  %
  %   MATLAB has no pconnect: its form of the objective is parfor over a
  %   cluster profile (see orvel_crf_parallel_objective and the README).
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
      [varargout{1}, varargout{2}] = evaluate (cluster, varargin{3:end});
    case 'info'
      net = network (cluster);
      varargout{1} = struct ('hosts', {cluster.hosts}, 'live', {cluster.hosts(net.hosts)});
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
  defaults = struct ('use_tls', true, 'password_file', '', 'user', '', 'timeout', Inf, ...
                     'path', {folders(~cellfun (@isempty, folders))});
  names = fieldnames (options);
  for k = 1:numel (names)
    if (~isfield (defaults, names{k}))
      error ('Orvel:cluster:badCall', 'orvel_crf_cluster: unknown option ''%s''', names{k});
    end
    defaults.(names{k}) = options.(names{k});
  end
  if (isempty (nMade))
    nMade = 0;
  end
  nMade = nMade + 1;
  cluster = struct ('id', [clock(), nMade], 'hosts', {hosts(:)'}, 'options', defaults);
  net = open_network (cluster, 1:numel (hosts));
  network (cluster, net);
end

function cluster = reconnect (cluster)
  close_network (network (cluster));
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
  opt = cluster.options;
  args = struct ('use_tls', logical (opt.use_tls));
  if (~isempty (opt.password_file))
    args.password_file = opt.password_file;
  end
  if (~isempty (opt.user))
    args.user = opt.user;
  end
  hosts = cluster.hosts(which);
  try
    conns = pconnect (hosts, args);
  catch err
    raise_connect_error (err.message, hosts, opt);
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
      error ('Orvel:cluster:noOrvel', ...
             'orvel_crf_cluster: server %s finds no Orvel in %s; install it there or set options.path', ...
             hosts{k}, strjoin (folders, ', '));
    end
  end
end

function raise_connect_error (message, hosts, opt)
  names = strjoin (hosts, ', ');
  if (~isempty (strfind (message, 'TLS not available')))
    error ('Orvel:cluster:noTls', ...
           ['orvel_crf_cluster: this machine''s parallel package was built without TLS, so it can ', ...
            'neither authenticate nor encrypt (%s). To send in the clear on a network that no one ', ...
            'else reaches, pass struct (''use_tls'', false)'], message);
  elseif (~isempty (strfind (message, 'getaddrinfo')))
    error ('Orvel:cluster:unreachable', ...
           'orvel_crf_cluster: cannot resolve a host name among %s (%s)', names, message);
  elseif (strncmp (message, 'Unable to connect', 17))
    error ('Orvel:cluster:unreachable', ...
           'orvel_crf_cluster: cannot reach a server among %s (%s); is pserver running there?', ...
           names, message);
  elseif (opt.use_tls)
    file = opt.password_file;
    if (isempty (file))
      file = 'the default client auth file';
    end
    error ('Orvel:cluster:refused', ...
           ['orvel_crf_cluster: the servers %s did not accept this client''s authentication (%s): ', ...
            'a key, in %s, that their passwd file does not hold is refused'], names, message, file);
  else
    error ('Orvel:cluster:unreachable', 'orvel_crf_cluster: cannot connect to %s (%s)', names, message);
  end
end

% Connects to those of the hosts WHICH that answer, leaving out, with a
% warning, each one pconnect names as unreachable.
function net = open_reachable (cluster, which)
  while (true)
    if (isempty (which))
      net = struct ('conns', [], 'hosts', [], 'keys', {{}});
      return;
    end
    try
      net = open_network (cluster, which);
      return;
    catch err
      if (~strcmp (err.identifier, 'Orvel:cluster:unreachable'))
        rethrow (err);
      end
      named = cellfun (@(h) ~isempty (strfind (err.message, ['connect to ', h, ')'])), ...
                       cluster.hosts(which));
      if (~any (named))
        rethrow (err);
      end
      warning ('Orvel:cluster:lost', 'orvel_crf_cluster: left out server %s: %s', ...
               strjoin (cluster.hosts(which(named)), ', '), err.message);
      which = which(~named);
    end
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

function [chunkLoss, chunkGrad] = evaluate (cluster, key, model, params, chunks)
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
    [chunkLoss, chunkGrad, pending, net, failure, lost] = ...
      send_and_collect (cluster, net, key, model, params, chunks, chunkLoss, chunkGrad, pending);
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
  end
  network (cluster, net);
  if (~isempty (failure))
    rethrow (failure);
  end
end

% One round: the pending chunks cut into one consecutive block per server,
% each block one request, then the answers as they come. Which server
% evaluates which chunk changes no bits.
function [chunkLoss, chunkGrad, pending, net, failure, lost] = ...
    send_and_collect (cluster, net, key, model, params, chunks, chunkLoss, chunkGrad, pending)
  failure = [];
  lost = '';
  net.slow = [];
  todo = find (pending);
  nServers = min (numel (net.hosts), numel (todo));
  first = round ((0:nServers) * numel (todo) / nServers);
  blocks = cell (1, nServers);
  blockFailure = cell (1, nServers);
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
      blocks{k} = todo(first(k) + 1 : first(k + 1));
      lengths = cellfun (@numel, chunks(blocks{k}));
      request = [numel(key), key, numel(params), params(:)', numel(lengths), lengths, ...
                 double([chunks{blocks{k}}])];
      request(end + 1 : orvel_crf_server_chunks ()) = 0;   % see there why
      reval ('psend (orvel_crf_server_chunks (precv (sockets(1))), sockets(1));', conn);
      psend (request, conn);
    end
    waiting = 1:nServers;
    deadline = cluster.options.timeout;
    started = tic;
    while (~isempty (waiting))
      wait = deadline - toc (started);
      if (wait <= 0)
        net.slow = net.hosts(waiting);
        lost = sprintf ('no answer from %s within %g s', ...
                        strjoin (cluster.hosts(net.slow), ', '), deadline);
        return;
      end
      if (isinf (wait))
        wait = -1;
      end
      ready = select_sockets (net.conns(waiting + 1), wait);
      for k = waiting(ready)
        reply = precv (net.conns(k + 1));
        net.keys{k} = key;
        m = numel (blocks{k});
        if (reply(1) == 1)
          chunkLoss(blocks{k}) = reply(2 : m + 1);
          chunkGrad(:, blocks{k}) = reshape (reply(m + 2 : m + 1 + numel (params) * m), [], m);
          pending(blocks{k}) = false;
        elseif (reply(1) == -1)
          nId = reply(2);
          nMessage = reply(nId + 3);
          blockFailure{k} = struct ('identifier', char (reply(3 : nId + 2)), ...
                                    'message', char (reply(nId + 4 : nId + 3 + nMessage)));
        else
          net.keys{k} = [];
        end
      end
      waiting(ready) = [];
    end
  catch err
    lost = err.message;
    return;
  end
  % Every answer is in, so the connections are ready for the next call.
  % The first chunk's error counts, as in a serial loop.
  k = find (~cellfun (@isempty, blockFailure), 1);
  if (~isempty (k))
    failure = blockFailure{k};
  end
end
