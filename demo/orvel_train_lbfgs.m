function [x, history] = orvel_train_lbfgs (f, x, maxIter, memory)
  % ORVEL_TRAIN_LBFGS  Minimise F by limited-memory BFGS with backtracking.
  %   [X, HISTORY] = ORVEL_TRAIN_LBFGS (F, X0, MAXITER, MEMORY): F returns
  %   the objective and its gradient; HISTORY holds the objective at X0 and
  %   after every iteration, which is printed as it falls.
  if (nargin < 4), memory = 5; end
  x = x(:);
  [fx, g] = f (x);
  history = fx;
  fprintf ('  iteration %3d  loss %.4f\n', 0, fx);
  S = zeros (numel (x), 0);
  Y = S;
  for it = 1:maxIter
    % Two-loop recursion for the quasi-Newton direction.
    q = g;
    k = size (S, 2);
    alpha = zeros (k, 1);
    rho = zeros (k, 1);
    for j = k:-1:1
      rho(j) = 1 / (Y(:, j)' * S(:, j));
      alpha(j) = rho(j) * (S(:, j)' * q);
      q = q - (alpha(j) * Y(:, j));
    end
    if (k > 0)
      q = q * ((S(:, k)' * Y(:, k)) / (Y(:, k)' * Y(:, k)));
    else
      q = q / max (norm (g), 1);
    end
    for j = 1:k
      q = q + (S(:, j) * (alpha(j) - rho(j) * (Y(:, j)' * q)));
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
      S = [S, s];
      Y = [Y, y];
      if (size (S, 2) > memory)
        S(:, 1) = [];
        Y(:, 1) = [];
      end
    end
    x = x + s;
    done = abs (fx - fn) <= 1e-9 * max (1, abs (fx));
    fx = fn;
    g = gn;
    history(end + 1) = fx;
    fprintf ('  iteration %3d  loss %.4f\n', it, fx);
    if (done || norm (g) <= 1e-6 * max (1, abs (fx)))
      break;
    end
  end
end
