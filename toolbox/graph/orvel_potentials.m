function [nodePot, edgePot, shift] = orvel_potentials (nodeEnergy, edgeEnergy, T)
  % ORVEL_POTENTIALS  Potentials exp(-(E - min E)/T) from energies, row by row.
  %   [NODEPOT, EDGEPOT] = orvel_potentials (NODEENERGY, EDGEENERGY)
  %   [NODEPOT, EDGEPOT, SHIFT] = orvel_potentials (NODEENERGY, EDGEENERGY, T)
  %
  %   NODEENERGY  double, nNodes x maxState: energy of node n in state s.
  %   EDGEENERGY  double, maxState x maxState x nEdges: energy of edge e,
  %               first axis the state of its first end.
  %   T           positive finite scalar, the temperature (default 1).
  %
  %   Each row of NODEENERGY and each edge's maxState x maxState table is
  %   shifted by its own smallest entry before the exponential, so that the
  %   largest potential of every row and table is 1. The decoders work in
  %   probabilities: exp(-E) of real energies (a data cost of 765, say)
  %   falls below the smallest double, and the beliefs become NaN; shifted
  %   potentials keep every message in range. An energy of Inf gives the
  %   potential 0; NaN entries stay NaN and are not taken for the smallest.
  %   A row without a finite entry is not shifted.
  %
  %   SHIFT is the sum of all shifts: for any labelling y, the energy is
  %   SHIFT - T * Orvel_scoreLabeling (y, NODEPOT, EDGEPOT, edgeEnds), up to
  %   rounding, so the shift changes no decoding.
  %
  %   Example: energies too large for exp (-E)
  %     nodeEnergy = [765 800; 790 770; 900 760];
  %     edgeEnergy = repmat ([0 40; 40 0], [1 1 2]);
  %     [nodePot, edgePot] = orvel_potentials (nodeEnergy, edgeEnergy, 10);
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
  %     nodeBel = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, int32 ([2 2 2]), V, E, int32 (20));
  %     y = orvel_labels (nodeBel)
  %
  %   See also orvel_labeling_energy, orvel_check_model, Orvel_scoreLabeling.
  if (nargin < 2)
    error ('Orvel:potentials:tooFewArguments', 'orvel_potentials: needs NODEENERGY and EDGEENERGY');
  end
  if (nargin < 3)
    T = 1;
  end
  if (~(isnumeric (T) && isreal (T) && isscalar (T) && isfinite (T) && T > 0))
    error ('Orvel:potentials:badTemperature', ...
           'orvel_potentials: T must be a positive finite scalar');
  end
  orvel_check_classes ('orvel_potentials', 'nodeEnergy', nodeEnergy, 'numeric', ...
                       'edgeEnergy', edgeEnergy, 'numeric');
  require_real ('NODEENERGY', nodeEnergy);
  require_real ('EDGEENERGY', edgeEnergy);
  maxState = size (nodeEnergy, 2);
  if (size (edgeEnergy, 1) ~= maxState || size (edgeEnergy, 2) ~= maxState)
    error ('Orvel:potentials:shapeMismatch', ...
           'orvel_potentials: EDGEENERGY is %d x %d per edge; NODEENERGY has %d states (columns)', ...
           size (edgeEnergy, 1), size (edgeEnergy, 2), maxState);
  end
  nEdges = size (edgeEnergy, 3);
  [nodePot, nodeShift] = shifted_exp (double (nodeEnergy), 2, T);
  [edgeRows, edgeShift] = shifted_exp (reshape (double (edgeEnergy), maxState * maxState, nEdges), 1, T);
  edgePot = reshape (edgeRows, maxState, maxState, nEdges);
  shift = sum (nodeShift) + sum (edgeShift);
end

function [pot, lowest] = shifted_exp (energy, dim, T)
  lowest = min (energy, [], dim);           % min passes over NaN
  lowest(~isfinite (lowest)) = 0;
  pot = exp (-bsxfun (@minus, energy, lowest) / T);
end

function require_real (name, value)
  if (~(isnumeric (value) && isreal (value)) || issparse (value))
    error ('Orvel:potentials:notRealDouble', 'orvel_potentials: %s must be a real full numeric array', name);
  end
end
