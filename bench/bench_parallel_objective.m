function T = bench_parallel_objective (counts, rounds, nInstances)
  % BENCH_PARALLEL_OBJECTIVE  The training objective in worker processes:
  % time of one call of orvel_crf_parallel_objective over 200 instances of a
  % 64x64 grid CRF with 2 states (orvel_crf_data, chunks of 8), with 1, 2, 4
  % and all cores (nproc) as workers, and the speed-up over one core.
  %   octave-cli --eval "addpath('<build>/toolbox'); addpath('bench'); bench_parallel_objective"
  % Each time is the best of ROUNDS calls (default 7) after a first call
  % that hands the data set to the workers. Also shown: the serial demo
  % objective (orvel_crf_objective) and the fixed cost of one parcellfun
  % call with that many workers and no work, which bounds the speed-up.
  % NINSTANCES (default 200) shows how the speed-up grows with the work.
  if (nargin < 1 || isempty (counts))
    counts = unique ([1 2 4 nproc()]);
  else
    counts = unique ([1, counts]);
  end
  if (nargin < 2 || isempty (rounds))
    rounds = 7;
  end
  if (nargin < 3)
    nInstances = 200;
  end
  pkg load parallel;
  data = orvel_crf_data (nInstances, 64, 0.7, 11);
  data.train = 1:nInstances;
  data.lambda = 1;
  params = [-0.4; 0.9; 0.6; 0.3];

  serial = orvel_best_time (@() orvel_crf_objective (params, data), rounds);
  printf ('%d instances of 64x64, S = 2; orvel_crf_objective (serial demo) %.1f ms\n', ...
          nInstances, 1e3 * serial);
  printf ('%7s %12s %9s %13s %18s\n', 'workers', 'time (ms)', 'speed-up', 'per worker', 'parcellfun alone');
  T = zeros (numel (counts), 4);
  reference = [];
  for k = 1:numel (counts)
    n = counts(k);
    [l, g] = orvel_crf_parallel_objective (params, data, n);
    if (isempty (reference))
      reference = [l; g];
    elseif (! isequal (typecast ([l; g], 'uint64'), typecast (reference, 'uint64')))
      error ('bench_parallel_objective: %d workers changed the bits', n);
    end
    t = orvel_best_time (@() orvel_crf_parallel_objective (params, data, n), rounds);
    if (n > 1)
      idle = orvel_best_time (@() parcellfun (n, @(x) x, num2cell (1:n), 'VerboseLevel', 0), rounds);
    else
      idle = 0;
    end
    if (k == 1)
      base = t;                         % counts start with one worker
    end
    T(k, :) = [n, t, base / t, idle];
    printf ('%7d %12.1f %8.2fx %12.2fx %15.1f ms\n', n, 1e3 * t, T(k, 3), T(k, 3) / n, 1e3 * idle);
  end
end

