function [x, history] = orvel_train_lbfgs (f, x, maxIter, memory)
  % ORVEL_TRAIN_LBFGS  Minimise a smooth objective by limited-memory BFGS, a line per iteration.
  %   [X, HISTORY] = ORVEL_TRAIN_LBFGS (F, X0, MAXITER)
  %   [X, HISTORY] = ORVEL_TRAIN_LBFGS (F, X0, MAXITER, MEMORY)
  %
  %   F        function handle: [value, gradient] = F (x), x a column vector.
  %   X0       real vector, the start (made a column).
  %   MAXITER  the most iterations, a non-negative integer.
  %   MEMORY   how many past steps the quasi-Newton direction keeps
  %            (default 5).
  %
  %   X        the last point reached.
  %   HISTORY  the objective at X0 and after every iteration.
  %
  %   Each iteration takes the two-loop quasi-Newton direction and halves
  %   the step until the objective falls enough (Armijo, 1e-4). It prints
  %   the objective at X0 and after every iteration as it happens, with the
  %   seconds since the start; it stops after MAXITER iterations, when the
  %   objective changes by less than 1e-9 of itself, or when the gradient's
  %   norm falls below 1e-6 of the objective. Any objective of the toolbox
  %   fits: orvel_crf_objective, orvel_crf_likelihood_objective,
  %   orvel_crf_parallel_objective.
  %
  %   Example:
  %     data = orvel_crf_data (4, 12, 0.7, 1);  data.train = 1:4;  data.lambda = 1;
  %     [params, history] = orvel_train_lbfgs (@(p) orvel_crf_objective (p, data), ...
  %                                            zeros (data.nParams, 1), 5);
  %
  %   See also orvel_crf_objective, orvel_crf_likelihood_objective.
  if (nargin < 3)
    error ('Orvel:train_lbfgs:tooFewArguments', 'orvel_train_lbfgs: needs F, X0 and MAXITER');
  end
  if (~is_function_handle (f))
    error ('Orvel:train_lbfgs:badArgument', 'orvel_train_lbfgs: F is %s; it must be a function handle', ...
           class (f));
  end
  if (~(isnumeric (x) && isreal (x) && isvector (x) && all (isfinite (x(:)))))
    error ('Orvel:train_lbfgs:badArgument', 'orvel_train_lbfgs: X0 must be a finite real vector');
  end
  if (~(isnumeric (maxIter) && isscalar (maxIter) && maxIter >= 0 && maxIter == fix (maxIter)))
    error ('Orvel:train_lbfgs:badArgument', ...
           'orvel_train_lbfgs: MAXITER must be a non-negative integer scalar');
  end
  if (nargin < 4)
    memory = 5;
  elseif (~(isnumeric (memory) && isscalar (memory) && memory >= 1 && memory == fix (memory)))
    error ('Orvel:train_lbfgs:badArgument', 'orvel_train_lbfgs: MEMORY must be a positive integer scalar');
  end
  x = double (x(:));
  started = tic ();
  [fx, g] = f (x);
  history = fx;
  report (0, fx, started);
  steps = zeros (numel (x), 0);
  gradSteps = steps;
  for it = 1:maxIter
    % Two-loop recursion for the quasi-Newton direction.
    q = g;
    k = size (steps, 2);
    alpha = zeros (k, 1);
    rho = zeros (k, 1);
    for j = k:-1:1
      rho(j) = 1 / (gradSteps(:, j)' * steps(:, j));
      alpha(j) = rho(j) * (steps(:, j)' * q);
      q = q - (alpha(j) * gradSteps(:, j));
    end
    if (k > 0)
      q = q * ((steps(:, k)' * gradSteps(:, k)) / (gradSteps(:, k)' * gradSteps(:, k)));
    else
      q = q / max (norm (g), 1);
    end
    for j = 1:k
      q = q + (steps(:, j) * (alpha(j) - rho(j) * (gradSteps(:, j)' * q)));
    end
    d = -q;
    if (g' * d >= 0)
      d = -g / max (norm (g), 1);
    end
    t = 1;
    while (true)
      [fn, gn] = f (x + t * d);
      if (fn <= fx + 1e-4 * t * (g' * d) || t < 1e-8)
        break;
      end
      t = t / 2;
    end
    s = t * d;
    y = gn - g;
    if (s' * y > 1e-12)
      steps = [steps, s];
      gradSteps = [gradSteps, y];
      if (size (steps, 2) > memory)
        steps(:, 1) = [];
        gradSteps(:, 1) = [];
      end
    end
    x = x + s;
    done = abs (fx - fn) <= 1e-9 * max (1, abs (fx));
    fx = fn;
    g = gn;
    history(end + 1) = fx;
    report (it, fx, started);
    if (done || norm (g) <= 1e-6 * max (1, abs (fx)))
      break;
    end
  end
end

% One line as it happens: Octave buffers the output of a running function.
function report (it, value, started)
  fprintf ('  iteration %3d  objective %.6g  %.1f s\n', it, value, toc (started));
  fflush (stdout);
end
