function m = orvel_demo_image (rows, cols, nLevels, noise, seed)
  % ORVEL_DEMO_IMAGE  A synthetic grey-level image, its noisy copy and a Potts model.
  %   M = ORVEL_DEMO_IMAGE (ROWS, COLS, NLEVELS, NOISE, SEED) draws discs and
  %   bars in NLEVELS grey levels (0..1), adds Gaussian noise of standard
  %   deviation NOISE, and returns the model that decodes it: Gaussian node
  %   energies (the squared distance to each level over 2 NOISE^2) and Potts
  %   edge energies (1.2 where the two levels differ) on the 4-connected
  %   grid, with their potentials made by orvel_potentials.
  %   Fields: truth (ROWS x COLS labels 1..NLEVELS), noisy, levels,
  %   nodeEnergy, edgeTable (the one Potts energy table), nodePot, edgePot,
  %   shift (what orvel_potentials took off), edgeEnds, nStates, V, E,
  %   nNodes. The demo's energy of a labelling is orvel_demo_energy (M, Y),
  %   lower is better. Generated, never downloaded.
  if (nargin < 5), seed = 1; end
  rand ('seed', seed); randn ('seed', seed);
  [c, r] = meshgrid (1:cols, 1:rows);
  truth = ones (rows, cols);
  for k = 1:6
    level = min (2 + mod (k, nLevels - 1), nLevels);
    cr = rows * rand (); cc = cols * rand (); rad = min (rows, cols) * (0.1 + 0.15 * rand ());
    truth((r - cr).^2 + (c - cc).^2 < rad^2) = level;
  end
  truth(round (rows * 0.4):round (rows * 0.5), :) = nLevels;
  levels = linspace (0, 1, nLevels);
  noisy = levels(truth) + noise * randn (rows, cols);

  nNodes = rows * cols;
  d = bsxfun (@minus, noisy(:), levels);
  nodeEnergy = d.^2 / (2 * noise^2);
  [edgeEnds] = orvel_grid_edges (rows, cols);
  nEdges = size (edgeEnds, 1);
  edgeTable = 1.2 * (1 - eye (nLevels));
  [nodePot, edgePot, shift] = orvel_potentials (nodeEnergy, repmat (edgeTable, [1, 1, nEdges]));
  nStates = int32 (repmat (nLevels, nNodes, 1));
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  m = struct ('truth', truth, 'noisy', noisy, 'levels', levels, 'nodeEnergy', nodeEnergy, ...
              'edgeTable', edgeTable, 'nodePot', nodePot, 'edgePot', edgePot, 'shift', shift, ...
              'edgeEnds', edgeEnds, 'nStates', nStates, ...
              'V', V, 'E', E, 'nNodes', nNodes, 'rows', rows, 'cols', cols);
end
