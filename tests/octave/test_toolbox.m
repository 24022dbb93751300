function test_toolbox ()
  % The m-code layer's own functions on small models whose answers are known
  % (and the m-code move loops beside the tests, which are the tests' reference).
  addpath (fullfile (fileparts (mfilename ('fullpath')), 'reference'));
  potentials_keep_messages_in_range ();
  labels_report_ties ();
  observed_decoding_matches_the_plug_in_steps ();
  model_checker_names_the_entry ();
  builders_make_the_plug_ins_edge_lists ();
  m_code_names_the_argument_at_fault ();
  labeling_energy_checks_labels_and_edges ();
  nan_beliefs_warn ();
  crf_data_small_and_without_side_effects ();
end

function potentials_keep_messages_in_range ()
  % Energies near 765 per pixel: exp (-E) is 0 and the beliefs NaN; the
  % shifted potentials decode, and SHIFT gives back each labelling's energy.
  [edgeEnds, nNodes] = orvel_grid_edges (4, 5);
  nodeEnergy = [765 + (0:19)', 800 - (0:19)'];
  edgeEnergy = repmat ([0 30; 30 0], [1 1 size(edgeEnds, 1)]);
  [V, E] = Orvel_buildIncidence (edgeEnds, nNodes);
  nStates = repmat (int32 (2), nNodes, 1);
  raw = Orvel_MaxMarg_Loopy (exp (-nodeEnergy), exp (-edgeEnergy), edgeEnds, nStates, V, E, int32 (20));
  assert (any (isnan (raw(:))));
  T = 4;
  [nodePot, edgePot, shift] = orvel_potentials (nodeEnergy, edgeEnergy, T);
  assert (max (nodePot, [], 2), ones (nNodes, 1));
  bel = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (20));
  assert (~any (isnan (bel(:))));
  y = int32 (1 + mod (1:nNodes, 2))';
  energy = orvel_labeling_energy (nodeEnergy, edgeEnergy, edgeEnds, y);
  assert (shift - T * Orvel_scoreLabeling (y, nodePot, edgePot, edgeEnds), energy, 1e-9 * energy);
  % Inf energies give 0, a row without a finite entry is not shifted.
  [p, ~, s] = orvel_potentials ([Inf 2; Inf Inf], zeros (2, 2, 0));
  assert (p, [0 1; 0 0]);
  assert (s, 2);
  expect_fault (@() orvel_potentials (ones (2, 3), ones (2, 2, 1)), 'Orvel:potentials:shapeMismatch');
  expect_fault (@() orvel_potentials (ones (2, 2), ones (2, 2, 1), 0), 'Orvel:potentials:badTemperature');
end

function labels_report_ties ()
  [y, ambiguous] = expect_warning (@() orvel_labels ([0.2 0.8 0; 0.4 0.2 0.4; NaN 0.5 0.5; 1 0 0]), ...
                                   'Orvel:labels:nanBelief', 'in rows 3;');
  assert (y, int32 ([2; 1; 2; 1]));
  assert (ambiguous, [false; true; true; false]);
end

function observed_decoding_matches_the_plug_in_steps ()
  % A ring of 6 with a chord, 3 states, nodes 2 and 5 observed.
  edgeEnds = int32 ([1 2; 2 3; 3 4; 4 5; 5 6; 6 1; 1 4]);
  nStates = int32 ([3; 3; 2; 3; 3; 2]);
  rand ('seed', 3);
  nodePot = rand (6, 3);
  edgePot = 0.5 + rand (3, 3, 7);
  weights = (1:7)' / 10;
  clamped = int32 ([0; 3; 0; 0; 1; 0]);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (6));
  [rN, newNodeNum, rS, rEP, rEnds, newEdgeNum] = Orvel_reduceObserved (nodePot, edgePot, nStates, ...
                                                                      edgeEnds, V, E, clamped);
  [rV, rE] = Orvel_buildIncidence (rEnds, int32 (size (rN, 1)));
  free = newNodeNum > 0;
  rW = weights(newEdgeNum > 0);      % kept edges keep their order
  [loopyBel, loopySweeps, loopyDone] = Orvel_MaxMarg_Loopy (rN, rEP, rEnds, rS, rV, rE, int32 (30));
  [trwBel, trwSweeps, trwDone] = Orvel_MaxMarg_TreeWeighted (rN, rEP, rEnds, rS, rV, rE, int32 (30), rW);
  cases = {{}, loopyBel, loopySweeps, loopyDone; {weights}, trwBel, trwSweeps, trwDone};
  for k = 1:size (cases, 1)
    [y, bel, sweeps, converged] = orvel_decode_observed (nodePot, edgePot, edgeEnds, nStates, ...
                                                         double (clamped), 30, cases{k, 1}{:});
    assert ([sweeps, converged], [cases{k, 3}, cases{k, 4}]);
    rBel = cases{k, 2};
    [~, s] = max (rBel, [], 2);
    assert (y(free), int32 (s));
    assert (y(~free), clamped(~free));
    assert (bel(free, :), rBel);
    assert (bel(~free, :), [0 0 1; 1 0 0]);
  end
  expect_fault (@() orvel_decode_observed (nodePot, edgePot, edgeEnds, nStates, [0 0 3 0 0 0]), ...
                'Orvel:decode_observed:stateOutOfRange', 'CLAMPED\(3\) is 3; .* 1\.\.2');
  expect_fault (@() orvel_decode_observed (nodePot, edgePot, edgeEnds, nStates, zeros (1, 5)), ...
                'Orvel:decode_observed:clampedCount');
end

function model_checker_names_the_entry ()
  edgeEnds = int32 ([1 2; 2 3; 1 3]);
  nodePot = [0.5 0.5; 0.4 0.6; 0.2 0.8];
  edgePot = repmat ([2 1; 1 2], [1 1 3]);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
  assert (isempty (orvel_check_model (nodePot, edgePot, edgeEnds, int32 ([2 2 2]), V, E)));
  nanPot = nodePot;  nanPot([2 6]) = NaN;
  zeroEdge = edgePot;  zeroEdge(:, :, 2) = 0;
  negEdge = edgePot;  negEdge(2, 1, 3) = -1;
  badV = V;  badV(3) = 9;
  zeroBeyond = nodePot;  zeroBeyond(3, :) = [0.4 0];   % node 3 has one state
  cases = {
    {nanPot, edgePot, edgeEnds},                       'nodePot\(2, 1\) is NaN \(2 NaN entries in all\)'
    {[0.5 0.5; 0 0; 0.2 0.8], edgePot, edgeEnds},      'nodePot row 2 is all zero'
    {nodePot, zeroEdge, edgeEnds},                     'edgePot\(:, :, 2\) is all zero'
    {nodePot, negEdge, edgeEnds},                      'edgePot\(2, 1, 3\) is negative \(-1\)'
    {nodePot, edgePot, edgeEnds'},                     'edgeEnds is 2 x 3 and looks transposed: it is read as 2 edges'
    {nodePot', edgePot, edgeEnds},                     'nodePot looks transposed'
    {nodePot, permute(edgePot, [3 1 2]), edgeEnds},    'permute \(edgePot, \[2 3 1\]\)'
    {nodePot, edgePot(:, :, 1:2), edgeEnds},           'edgePot holds 2 edge tables .* and edgeEnds 3 edges'
    {nodePot, edgePot, int32([1 2; 2 4; 1 3])},        'edgeEnds\(2, 2\) is 4; end nodes lie in 1\.\.3'
    {nodePot, edgePot, double(edgeEnds)},              'edgeEnds is double; it must be int32'
    {nodePot, edgePot, edgeEnds, int32([2 3 2])},      'nStates\(2\) is 3; it must lie in 1\.\.2'
    {nodePot, edgePot, edgeEnds, [], badV, E},         'V\(3\) is 9; the incidence index of edgeEnds has 5 there'
    {nodePot, edgePot, edgeEnds, [], V, E(1:5)},       'E has 5 entries; the incidence index of edgeEnds has 6'
  };
  for k = 1:size (cases, 1)
    problems = orvel_check_model (cases{k, 1}{:});
    assert (~isempty (regexp (strjoin (problems', '|'), cases{k, 2}, 'once')), ...
            'case %d: expected /%s/, got: %s', k, cases{k, 2}, strjoin (problems', ' | '));
  end
  % Entries beyond a node's states are not looked at; a bare call raises.
  assert (isempty (orvel_check_model (zeroBeyond, edgePot, edgeEnds, int32 ([2 2 1]))));
  expect_fault (@() orvel_check_model (nanPot, edgePot, edgeEnds), 'Orvel:check_model:badModel', ...
                '1 problem:');
end

function builders_make_the_plug_ins_edge_lists ()
  [edgeEnds, nNodes] = orvel_graph_edges (sparse ([0 0 1 1; 1 1 0 0; 0 0 0 1; 0 0 0 0]));
  assert (edgeEnds, int32 ([1 2; 1 3; 1 4; 3 4]));
  assert (nNodes, int32 (4));
  for connectivity = [4 8]
    [edgeEnds, nNodes] = orvel_grid_edges (3, 4, connectivity);
    nEdges = 2 * 3 * 4 - 3 - 4 + (connectivity == 8) * 2 * 2 * 3;
    assert (size (edgeEnds), [nEdges 2]);
    assert (nNodes, int32 (12));
    [r1, c1] = ind2sub ([3 4], double (edgeEnds(:, 1)));
    [r2, c2] = ind2sub ([3 4], double (edgeEnds(:, 2)));
    assert (max (abs (r1 - r2), abs (c1 - c2)), ones (nEdges, 1));   % neighbours only
    assert (size (unique (sort (edgeEnds, 2), 'rows'), 1), nEdges);   % no edge twice
  end
end

function m_code_names_the_argument_at_fault ()
  % The class check of the user-level m-code: the argument the user passed,
  % the class it has and the fix, under the function's own identifier.
  np = [0.9 0.1; 0.2 0.8; 0.5 0.5];
  ep = repmat ([2 1; 1 2], [1 1 2]);
  ee = int32 ([1 2; 2 3]);
  [ne, et, tab, w] = orvel_energy_model (np, ep, ee, int32 ([2 2 2]));
  model = struct ('nodeEnergy', ne, 'edgeTables', et, 'edgeTable', tab, 'edgeWeight', w, 'edgeEnds', ee);
  noWeight = rmfield (model, 'edgeWeight');
  doubleEnds = model;  doubleEnds.edgeEnds = double (ee);
  data = orvel_crf_data (2, 4, 0.5, 1);
  data.train = 1:2;
  cases = {
    @() orvel_alpha_expansion (np, ep, [1 2; 2 3]), 'Orvel:alpha_expansion:notInt32', ...
        '^orvel_alpha_expansion: edgeEnds is double; it must be int32 \(int32 \(edgeEnds\)\)$'
    @() orvel_expand_shrink (int32 (np), ep, ee), 'Orvel:expand_shrink:notRealDouble', ...
        'nodePot is int32; it must be a real full double array \(double \(nodePot\)\)'
    @() orvel_alpha_expansion (doubleEnds), 'Orvel:alpha_expansion:notInt32', 'model.edgeEnds is double'
    @() orvel_alpha_expansion (noWeight), 'Orvel:alpha_expansion:missingField', 'model has no field edgeWeight'
    @() orvel_alpha_expansion (np, ep, ee, {1}), 'Orvel:alpha_expansion:notNumeric', 'y0 is cell'
    @() orvel_alpha_expansion_mcode (np, ep, double (ee)), 'Orvel:alpha_expansion_mcode:notInt32', 'edgeEnds is double'
    @() orvel_labeling_energy (ne, et, double (ee), [1 2 1]), 'Orvel:labeling_energy:notInt32', 'edgeEnds is double'
    @() orvel_energy_model (np, ep, ee, [2 2 2]), 'Orvel:energy_model:notInt32', 'nStates is double'
    @() orvel_compact_energy (ne, et, double (tab), w, ee, [1 1 1]), 'Orvel:compact_energy:notInt32', 'edgeTable is double'
    @() orvel_potential_model (ne, et, double (tab), w), 'Orvel:potential_model:notInt32', 'edgeTable is double'
    @() orvel_energy_change (ne, sparse (et(:, :, 1)), ee, [1 1 1], [2 1 1]), 'Orvel:energy_change:notRealDouble', ...
        'edgeEnergy is sparse double; .* \(full \(edgeEnergy\)\)'
    @() orvel_decode_observed (single (np), ep, ee, [2 2 2], [0 0 0]), 'Orvel:decode_observed:notRealDouble', 'nodePot is single'
    @() orvel_labels ({np}), 'Orvel:labels:notNumeric', 'nodeBel is cell'
    @() orvel_crf_objective (zeros (4, 1), rmfield (data, 'train')), 'Orvel:crf_objective:missingField', 'data has no field train'
    @() orvel_crf_objective (zeros (4, 1), data), 'Orvel:crf_objective:missingField', 'data has no field lambda'
    @() orvel_crf_objective (single (zeros (4, 1)), data), 'Orvel:crf_objective:notRealDouble', 'params is single'
    @() orvel_crf_data ('2', 4, 0.5), 'Orvel:crf_data:notNumeric', 'nImages is char'
    @() orvel_crf_data (2, 1, 0.5), 'Orvel:crf_data:badSize', 'SIDE one >= 2'
    @() orvel_grid_edges (3, {4}), 'Orvel:grid_edges:notNumeric', 'cols is cell'
  };
  for k = 1:size (cases, 1)
    expect_fault (cases{k, :});
  end
  % With an output, every fault is listed and nothing is raised.
  problems = orvel_check_classes ('orvel_x', 'a', 1, 'int32', 'b', int32 (1), 'double', 'c', [], 'int32?');
  assert (problems, {'a is double; it must be int32 (int32 (a))'; ...
                     'b is int32; it must be a real full double array (double (b))'});
end

function labeling_energy_checks_labels_and_edges ()
  ne = [0 1; 2 0; 0 3];
  ee = repmat ([0 1; 1 0], [1 1 2]);
  ee(:, :, 2) = [0 5; 5 0];
  ends = int32 ([1 2; 2 3]);
  expect_fault (@() orvel_labeling_energy (ne, ee, ends, [0 1 0]), 'Orvel:labeling_energy:labelOutOfRange', ...
                'y\(1\) is 0; labels are states 1..maxState = 1..2 \(they look 0-based: pass y \+ 1\)');
  expect_fault (@() orvel_labeling_energy (ne, ee, ends, [1 2]), 'Orvel:labeling_energy:labelCount');
  expect_fault (@() orvel_labeling_energy (ne, ee, int32 ([1 2; 2 4]), [1 2 1]), ...
                'Orvel:labeling_energy:nodeOutOfRange', 'edgeEnds\(2, 2\) is 4, outside 1..nNodes = 1..3');
  expect_fault (@() orvel_labeling_energy (ne, ee(:, :, 1), ends, [1 2 1]), 'Orvel:labeling_energy:tooFewElements');
  % A transposed list of 3 edges is read as 2, as the plug-ins read it, with
  % the same warning.
  ring = int32 ([1 2 3; 2 3 1]);
  e3 = cat (3, ee, ee(:, :, 1));
  y = [1 2 2];
  energy = expect_warning (@() orvel_labeling_energy (ne, e3, ring, y), ...
                           'Orvel:labeling_energy:edgeEndsTransposed', 'edgeEnds is 2 x 3: it is read as 2 edges');
  potential = expect_warning (@() Orvel_scoreLabeling (int32 (y), exp (-ne), exp (-e3), ring), ...
                              'Orvel:scoreLabeling:edgeEndsTransposed', 'is 2 x 3: it is read as 2 edges');
  assert (energy, -potential, 1e-12);
end

function nan_beliefs_warn ()
  % Energies where potentials belong make a zero row: NaN beliefs, labels
  % that mean nothing, and a warning that points to orvel_check_model.
  edgeEnds = int32 ([1 2; 2 3; 3 4]);
  nodePot = [0.5 0.5; 0 0; 0.3 0.7; 0.6 0.4];
  edgePot = repmat ([2 1; 1 2], [1 1 3]);
  y = expect_warning (@() orvel_decode_observed (nodePot, edgePot, edgeEnds, int32 ([2 2 2 2]), [0 0 0 2]), ...
                      'Orvel:decode_observed:nanBelief', ...
                      'the beliefs of nodes 1, 2, 3 are NaN.*orvel_check_model');
  assert (y(4), int32 (2));
  bel = nan (7, 2);
  expect_warning (@() orvel_labels (bel), 'Orvel:labels:nanBelief', ...
                  'in rows 1, 2, 3, 4, 5, ... \(7 rows in all\).*orvel_check_model');
end

function crf_data_small_and_without_side_effects ()
  data = orvel_crf_data (2, 4, 0.5, 1);
  assert (size (data.nodeFeatures), [2 2 16]);
  assert (all (data.Y(:) == 1 | data.Y(:) == 2));
  % The session's streams go on as if the call had not been made.
  rand ('state', 11);  randn ('state', 12);
  want = [rand(1, 4), randn(1, 4)];
  rand ('state', 11);  randn ('state', 12);
  orvel_crf_data (2, 8, 0.7, 3);
  assert ([rand(1, 4), randn(1, 4)], want);
  % ... and its own draws are the same each time for one seed.
  again = orvel_crf_data (2, 4, 0.5, 1);
  assert (isequal (again, data));
end

% Calls f with one output and requires the warning ID with a message matching
% PATTERN; returns the outputs.
function varargout = expect_warning (f, id, pattern)
  lastwarn ('');
  varargout = cell (1, max (nargout, 1));
  [varargout{:}] = f ();
  [message, got] = lastwarn ();
  assert (strcmp (got, id), 'expected warning %s, got [%s] %s', id, got, message);
  assert (~isempty (regexp (message, pattern, 'once')), 'expected /%s/ in: %s', pattern, message);
end

% The call fails with identifier ID and, when PATTERN is given, a message
% matching it.
function expect_fault (f, id, pattern)
  try
    f ();
  catch err
    assert (strcmp (err.identifier, id), 'expected %s, got [%s] %s', id, err.identifier, err.message);
    if (nargin > 2)
      assert (~isempty (regexp (err.message, pattern, 'once')), 'expected /%s/ in: %s', pattern, err.message);
    end
    return;
  end
  error ('expected error %s, but the call returned', id);
end
