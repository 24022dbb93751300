function reply = orvel_crf_server_chunks (request)
  % ORVEL_CRF_SERVER_CHUNKS  A cluster server's part of orvel_crf_parallel_objective.
  %   REPLY = ORVEL_CRF_SERVER_CHUNKS (REQUEST) evaluates chunks on the data
  %   set this server keeps (orvel_crf_worker_chunk) and packs the answer.
  %   ORVEL_CRF_SERVER_CHUNKS () is the length messages are padded to.
  %   REQUEST and REPLY are rows of doubles, padded with zeros to at least
  %   orvel_crf_server_chunks () values: the parallel package writes a
  %   message's header and its body apart, and a body shorter than a network
  %   segment waits for the acknowledgement of the header (Nagle's rule
  %   against delayed acknowledgements), about 44 ms each way on Linux,
  %   where a longer one goes at once; a cell or struct is many such
  %   small writes.
  %     REQUEST  [numel(KEY), KEY, numel(PARAMS), PARAMS, nChunks,
  %               the chunks' lengths, their instance numbers in order]
  %     REPLY    [1, chunk losses, chunk gradients column by column]
  %              [0] without the data set of KEY
  %              [-1, numel(IDENTIFIER), IDENTIFIER, numel(MESSAGE),
  %              MESSAGE] (character codes) when an evaluation failed
  %   orvel_crf_cluster makes the request and reads the reply.
  %
  %   Example: a request for one chunk (instances 1 and 2), answered here
  %     data = orvel_crf_data (2, 8, 0.7, 1);  key = [clock(), 1];
  %     orvel_crf_worker_chunk (key, data);             % the data set kept
  %     params = zeros (data.nParams, 1);
  %     reply = orvel_crf_server_chunks ([numel(key), key, numel(params), params', 1, 2, 1, 2]);
  %     loss = reply(2)
  padded = 2048;                        % past a segment of jumbo frames too
  if (nargin == 0)
    reply = padded;
    return;
  end
  at = 1;
  [key, at] = take (request, at);
  [params, at] = take (request, at);
  [lengths, at] = take (request, at);
  chunks = mat2cell (request(at : at + sum (lengths) - 1), 1, lengths);
  [loss, grad, done, failure] = orvel_crf_worker_chunk (key, [], params(:), chunks);
  if (done)
    reply = [1, loss, grad(:)'];
  elseif (isempty (failure))
    reply = 0;
  else
    reply = [-1, numel(failure.identifier), double(failure.identifier), ...
             numel(failure.message), double(failure.message)];
  end
  reply(end + 1 : padded) = 0;
end

% The count at AT and that many values after it.
function [values, next] = take (request, at)
  n = request(at);
  values = request(at + 1 : at + n);
  next = at + n + 1;
end
