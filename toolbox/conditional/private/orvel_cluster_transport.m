function varargout = orvel_cluster_transport (request, varargin)
  % How orvel_crf_cluster's connections are made and protected (its option
  % transport: the client's TLS tunnel, the package's TLS, or the clear):
  %   HAS = orvel_cluster_transport ('has_tls')      this machine's package has TLS
  %   orvel_cluster_transport ('open_tunnel', OPTIONS, HOSTS)  the client's tunnel,
  %     started or kept
  %   [NET, ERR, LOST] = orvel_cluster_transport ('connect', CLUSTER, WHICH)
  %     connects to the servers WHICH (numbers in CLUSTER.hosts) and checks
  %     that each finds Orvel; on failure NET is empty, ERR the error to
  %     raise and LOST the servers it names as unreachable
  %   orvel_cluster_transport ('close', NET)         closes NET's connections
  switch (request)
    case 'has_tls'
      varargout{1} = package_has_tls ();
    case 'open_tunnel'
      open_tunnel (varargin{:});
    case 'connect'
      [varargout{1}, varargout{2}, varargout{3}] = try_network (varargin{:});
    case 'close'
      close_network (varargin{:});
  end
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

function close_network (net)
  if (~isempty (net.hosts))
    try
      sclose (net.conns);
    catch
      % already closed by the package when a server was lost
    end
  end
end
