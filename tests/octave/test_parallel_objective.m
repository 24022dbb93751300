% The training objective in worker processes: the same bits for any number
% of workers, including after the data set changes under the workers' kept
% copy or the workers restart; the serial demo objective to rounding (its
% bits with one chunk); the plug-ins' errors raised through the workers.
function test_parallel_objective ()
  if (isempty (pkg ('list', 'parallel')))
    error ('test_parallel_objective: the parallel package is not installed (scripts/install-deps installs it)');
  end
  pkg load parallel;
  bits = @(loss, grad) typecast ([loss(:); grad(:)], 'uint64');

  data = orvel_crf_data (12, 8, 0.7, 5);
  data.train = [11 2 7 5 1 9 12 4 3 10];          % 4 chunks of 3, the last of 1
  data.lambda = 0.5;
  params = [0.3; -1.2; 0.8; 0.4];
  before = data;

  [l1, g1] = orvel_crf_parallel_objective (params, data, 1, 3);
  for nWorkers = [2 4 4]                           % 4 again: the kept data set
    [l, g] = orvel_crf_parallel_objective (params, data, nWorkers, 3);
    assert (isequal (bits (l, g), bits (l1, g1)), 'nWorkers = %d changed the bits', nWorkers);
  end
  assert (isequal (data, before));
  [l1s, g1s] = orvel_crf_parallel_objective (params, data, 1, 1);
  [l, g] = orvel_crf_parallel_objective (params, data, 2, 1);   % several chunks a job
  assert (isequal (bits (l, g), bits (l1s, g1s)));

  % Rounding apart from the one running total of the demo objective; with a
  % single chunk, its bits.
  [ls, gs] = orvel_crf_objective (params, data);
  assert ([l1; g1], [ls; gs], -1e-12);
  [lc, gc] = orvel_crf_parallel_objective (params, data, 4, numel (data.train));
  assert (isequal (bits (lc, gc), bits (ls, gs)));

  % A changed data set reaches the workers, and so does one that compares
  % equal but differs in class: its error is the plug-in's.
  changed = data;
  changed.nodeFeatures(data.train(2), 2, :) += 0.25;
  [lx, gx] = orvel_crf_parallel_objective (params, changed, 1, 3);
  [l, g] = orvel_crf_parallel_objective (params, changed, 4, 3);
  assert (isequal (bits (l, g), bits (lx, gx)) && lx != l1);
  relabelled = data;
  relabelled.Y = double (data.Y);
  for nWorkers = [1 4]
    expect_error (@() orvel_crf_parallel_objective (params, relabelled, nWorkers, 3), ...
                  'nodeMap, edgeMap, nStates, edgeEnds, V, E, Y, instances must be int32');
  end

  % Restarted workers hold no data set: the chunks still count, once each.
  orvel_crf_parallel_objective (params, data, 4, 3);
  parcellfun_set_nproc (0);
  [l, g] = orvel_crf_parallel_objective (params, data, 4, 3);
  assert (isequal (bits (l, g), bits (l1, g1)));

  % A worker's kept data set answers only to its own key, chunk by chunk.
  orvel_crf_worker_chunk ([1 2], changed);
  [~, ~, done] = orvel_crf_worker_chunk ([1 3], [], params, {1:2});
  assert (! done);
  [l, g, done] = orvel_crf_worker_chunk ([1 2], [], params, {[4 1], 7});
  [la, ga] = orvel_crf_chunk_objective (params, changed, changed, [4 1]);
  [lb, gb] = orvel_crf_chunk_objective (params, changed, changed, 7);
  assert (done && isequal (bits (l, g), bits ([la lb], [ga gb])));
  clear orvel_crf_worker_chunk;

  % No training instances: the penalty alone.
  empty = data;
  empty.train = [];
  [l, g] = orvel_crf_parallel_objective (params, empty, 4, 3);
  assert (isequal (bits (l, g), bits (sum (params.^2) / 4, params / 2)));

  for bad = {0, 2.5, -1, [2 3], 'a'}
    expect_error (@() orvel_crf_parallel_objective (params, data, bad{1}, 3), ...
                  'Orvel:crf_parallel_objective:badCount');
    expect_error (@() orvel_crf_parallel_objective (params, data, 2, bad{1}), ...
                  'Orvel:crf_parallel_objective:badCount');
  end
end
