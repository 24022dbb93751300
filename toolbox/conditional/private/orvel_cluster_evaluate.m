function [chunkLoss, chunkGrad, stale] = orvel_cluster_evaluate (cluster, key, model, params, chunks, unchanged)
  % [CHUNKLOSS, CHUNKGRAD, STALE] = orvel_cluster_evaluate (CLUSTER, KEY, MODEL,
  % PARAMS, CHUNKS, UNCHANGED): orvel_crf_cluster's request 'evaluate' (its help
  % says what it returns): the chunks sent out in rounds to the servers that
  % answer, a lost server's chunks run again on those left or here.
  if (nargin < 6)
    unchanged = [];
  end
  stale = false;
  nChunks = numel (chunks);
  chunkLoss = zeros (1, nChunks);
  chunkGrad = zeros (numel (params), nChunks);
  pending = true (1, nChunks);
  net = orvel_cluster_membership ('get', cluster);
  failure = [];
  nLost = 0;
  while (any (pending) && isempty (failure))
    if (isempty (net.hosts) && nLost <= numel (cluster.hosts))
      net = orvel_cluster_membership ('reachable', cluster, 1:numel (cluster.hosts));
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
      orvel_cluster_transport ('close', net);
      warning ('Orvel:cluster:lost', ...
               'orvel_crf_cluster: lost the connection to the servers (%s); %d chunks run again', ...
               lost, sum (pending));
      keep = net.hosts;
      if (~isempty (net.slow))
        keep = setdiff (keep, net.slow);
      end
      net = orvel_cluster_membership ('reachable', cluster, keep);
    end
    if (stale)
      failure = [];
      break;
    end
  end
  orvel_cluster_membership ('set', cluster, net);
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
