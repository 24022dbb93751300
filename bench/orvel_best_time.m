function t = orvel_best_time (f, rounds)
  % ORVEL_BEST_TIME  Shortest wall time of ROUNDS calls of F, in seconds.
  t = inf;
  for r = 1:rounds
    tic;
    f ();
    t = min (t, toc);
  end
end
