function varargout = orvel_cluster_membership (request, varargin)
  % Which servers make up each cluster of this session, and connecting them:
  %   NET = orvel_cluster_membership ('get', CLUSTER)          the connections held
  %   orvel_cluster_membership ('set', CLUSTER, NET)           stores them
  %   NET = orvel_cluster_membership ('open', CLUSTER, WHICH)  connects to the
  %     servers WHICH (numbers in CLUSTER.hosts), or raises the failure
  %   NET = orvel_cluster_membership ('reachable', CLUSTER, WHICH)  connects to
  %     those that answer, leaving out the others with a warning
  %   CLUSTER = orvel_cluster_membership ('reconnect', CLUSTER)
  % (orvel_crf_cluster's helper; its help says what a cluster is.)
  switch (request)
    case 'get'
      varargout{1} = network (varargin{1});
    case 'set'
      network (varargin{1}, varargin{2});
    case 'open'
      varargout{1} = open_network (varargin{:});
    case 'reachable'
      varargout{1} = open_reachable (varargin{:});
    case 'reconnect'
      varargout{1} = reconnect (varargin{1});
  end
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
  [net, err] = orvel_cluster_transport ('connect', cluster, which);
  if (~isempty (err))
    error (err);
  end
end

% Connects to those of the hosts WHICH that answer, leaving out, with a
% warning, each one the failure names as unreachable.
function net = open_reachable (cluster, which)
  while (true)
    if (isempty (which))
      net = struct ('conns', [], 'hosts', [], 'keys', {{}});
      return;
    end
    [net, err, lost] = orvel_cluster_transport ('connect', cluster, which);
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

function cluster = reconnect (cluster)
  orvel_cluster_transport ('close', network (cluster));
  if (strcmp (cluster.options.transport, 'tunnel'))
    orvel_cluster_transport ('open_tunnel', cluster.options, cluster.hosts);
  end
  network (cluster, open_reachable (cluster, 1:numel (cluster.hosts)));
end
