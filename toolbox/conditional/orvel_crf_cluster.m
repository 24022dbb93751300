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
    varargout{1} = orvel_cluster_membership ('reconnect', cluster);
    return;
  end
  switch (varargin{2})
    case 'evaluate'
      [varargout{1}, varargout{2}, varargout{3}] = orvel_cluster_evaluate (cluster, varargin{3:end});
    case 'info'
      net = orvel_cluster_membership ('get', cluster);
      varargout{1} = struct ('hosts', {cluster.hosts}, 'live', {cluster.hosts(net.hosts)}, ...
                             'transport', cluster.options.transport);
    case 'close'
      net = orvel_cluster_membership ('get', cluster);
      orvel_cluster_transport ('close', net);
      net.hosts = [];
      orvel_cluster_membership ('set', cluster, net);
    otherwise
      error ('Orvel:cluster:badCall', 'orvel_crf_cluster: unknown request ''%s''', varargin{2});
  end
end

% The requests' work is in private/: the connections' transport
% (orvel_cluster_transport), which servers each cluster holds
% (orvel_cluster_membership) and the evaluation (orvel_cluster_evaluate).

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
    if (orvel_cluster_transport ('has_tls'))
      defaults.transport = 'tls';
    end
  end
  if (isempty (nMade))
    nMade = 0;
  end
  nMade = nMade + 1;
  cluster = struct ('id', [clock(), nMade], 'hosts', {hosts(:)'}, 'options', defaults);
  if (strcmp (defaults.transport, 'tunnel'))
    orvel_cluster_transport ('open_tunnel', defaults, cluster.hosts);
  end
  orvel_cluster_membership ('set', cluster, orvel_cluster_membership ('open', cluster, 1:numel (hosts)));
end
