1;
% Bad input to every plug-in, in the real host: each class of fault raises its
% identifier, a refused call changes none of its arguments (the in-place
% plug-ins included), and Octave is still running at the end.

% NAME is the identifiers' middle part, the plug-in Orvel_<NAME>; or the
% plug-in's own name where it is not Orvel_<...> (orvel_maxflow: Orvel:maxflow:).
function check_plugin (name, args, int32Positions, classMessage, nOutputs, faults)
  plugin = ["Orvel_" name];
  if (strncmp (name, "orvel_", 6))
    [plugin, name] = deal (name, name(7:end));
  end
  f = str2func (plugin);
  id = @(mnemonic) ["Orvel:" name ":" mnemonic];
  pristine = cellfun (@(a) a + 0, args, "UniformOutput", false);   % unshared copies
  outs = cell (1, nOutputs);
  [outs{:}] = f (args{:});           % the valid call is accepted

  % Faults that every plug-in shares.
  n = numel (args);
  expect_error (@() f (args{1:end-1}), id ("tooFewArguments"), ...
                sprintf ("takes %d argument%s; it was called with %d", n, plural (n), n - 1));
  expect_error (@() f (), id ("tooFewArguments"));
  try
    outs = cell (1, nOutputs + 1);
    [outs{:}] = f (args{:});
    error ("%s: %d outputs were accepted", name, nOutputs + 1);
  catch err
    assert (err.identifier, id ("tooManyOutputs"));
    want = sprintf ("gives at most %d output%s; %d were asked for", nOutputs, plural (nOutputs), ...
                    nOutputs + 1);
    assert (! isempty (strfind (err.message, want)), err.message);
  end
  for k = int32Positions
    bad = args; bad{k} = double (bad{k});
    expect_error (@() f (bad{:}), id ("notInt32"), classMessage);
  end
  for k = setdiff (1:numel (args), int32Positions)
    named = sprintf ("argument %d (", k);
    bad = args; bad{k} = complex (bad{k}, 1);
    expect_error (@() f (bad{:}), id ("notRealDouble"), named);
    bad = args; bad{k} = single (bad{k});
    expect_error (@() f (bad{:}), id ("notRealDouble"), named);
  end

  % The plug-in's own faults: {position, replacement, mnemonic[, text]}: the
  % error's identifier, and text its message must contain where given. A
  % mnemonic "warn:<mnemonic>" expects that warning instead (the call may go
  % on to succeed or fail).
  if (columns (faults) < 4)
    faults(:, 4) = {""};
  end
  % Each identifier the table raises is documented in the plug-in's help,
  % or in the help it refers to ("as for Orvel_..."); the class check's too,
  % where the plug-in takes int32 arguments.
  help = get_help_text (plugin);
  for other = regexp (help, "as for (Orvel_\\w+)", "tokens")
    help = [help, get_help_text(other{1}{1})];
  end
  listed = faults(:, 3)';
  if (! isempty (int32Positions))
    listed = [{"notInt32"}, listed];
  end
  for mnemonic = unique (regexprep (listed, "^warn:", ""))
    if (isempty (regexp (help, ["\\<" mnemonic{1} "\\>"], "once")))
      error ("help %s does not list %s", plugin, id (mnemonic{1}));
    end
  end
  for r = 1:rows (faults)
    [pos, value, mnemonic, text] = faults{r, :};
    bad = args; bad{pos} = value;
    if (strncmp (mnemonic, "warn:", 5))
      expect_warning (f, bad, id (mnemonic(6:end)), text);
    else
      expect_error (@() f (bad{:}), id (mnemonic), text);
    end
    for k = 1:numel (args)
      if (k != pos && ! isequal (bad{k}, pristine{k}))
        error ("%s: argument %d changed by a refused call (%s)", name, k, mnemonic);
      end
    end
  end
end

function s = plural (n)
  s = "s";
  if (n == 1)
    s = "";
  end
end

% Calls f with one output asked for (so no in-place plug-in writes its
% arguments) and requires the warning `expected` with `text` in its message.
function expect_warning (f, args, expected, text)
  lastwarn ("");
  warning ("off", "backtrace", "local");
  try
    out = f (args{:});
  catch
  end
  [message, got] = lastwarn ();
  if (! strcmp (got, expected) || isempty (strfind (message, text)))
    error ("expected warning %s containing '%s', got [%s] %s", expected, text, got, message);
  end
end

% Faults of the potential tables and the edge list, with nodePot, edgePot and
% edgeEnds at positions pn, pe and pee of a plug-in (the model below).
function faults = shape_faults (pn, pe, pee)
  huge = 2^31;   % past the largest 32-bit size: only an empty array can have it
  faults = {
    pe, zeros(3, 3, 2),      "tooFewElements", ...
        sprintf("argument %d (edgePot) has 18 elements; it needs maxState*maxState*nEdges = 27", pe)
    pee, int32([1 2; 2 4]),  "nodeOutOfRange", ...
        sprintf("argument %d (edgeEnds): entry (2,2) is 4, outside 1..nNodes = 1..3", pee)
    pee, int32([0 2; 2 3]),  "nodeOutOfRange", "entry (1,1) is 0"
    pee, int32([1; 2]),      "tooFewElements", ...
        sprintf("argument %d (edgeEnds) has 2 elements; it needs 2*nEdges = 4", pee)
    pee, int32([1 2 3; 2 3 1]), "warn:edgeEndsTransposed", ...
        sprintf("argument %d (edgeEnds) is 2 x 3: it is read as 2 edges", pee)
    pn, zeros(2^31, 0),      "dimensionTooLarge", sprintf("argument %d (nodePot): dimension 1", pn)
    pn, zeros(3, 3, 0),      "tooFewElements", ...   % 3 rows, 3 columns, no elements
        sprintf("argument %d (nodePot) has 0 elements; it needs nNodes*maxState = 9", pn)
    % Read as 5 states a node, a table of 3 rows a state misses edgePot's
    % rows: the message names nodePot, not edgePot.
    pn, ones(3, 5),          "nodePotTransposed", ...
        sprintf("argument %d (nodePot) is 3 x 5, so maxState is 5, but argument %d (edgePot) has 3 rows", pn, pe)
  };
end

edgeEnds = int32 ([1 2; 2 3; 1 3]);
nStates = int32 ([2; 3; 2]);
nodePot = [1 2 0; 3 1 2; 2 2 0];
edgePot = reshape (1:27, 3, 3, 3) / 10;
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
graphFaults = [shape_faults(1, 2, 3);  {
  4, int32([2; 4; 2]),    "stateCountOutOfRange", "argument 4 (nStates): entry 2 is 4, outside 1..maxState = 1..3"
  4, int32([2; 0; 2]),    "stateCountOutOfRange", ""
  4, int32([2; 3]),       "tooFewElements", "argument 4 (nStates) has 2 elements; it needs nNodes = 3"
  4, int32(2),            "tooFewElements", "argument 4 (nStates) has 1 element; it needs nNodes = 3"
  5, int32([1; 3; 5; 6]), "notIncidence", "argument 5 (V): V(nNodes+1) is 6, not 2*nEdges+1 = 7"
  5, int32([2; 3; 5; 7]), "notIncidence", "argument 5 (V): V(1) is 2, not 1"
  5, int32([1; 3; 2; 7]), "notIncidence", "argument 5 (V): V(3) is 2, outside V(2) = 3..2*nEdges+1 = 7"
  6, int32([1; 3; 1; 2; 3; 2]), "notIncidence", "argument 6 (E): entry 6 is 2, below the entry before it in node 3's group"
  6, int32([1; 3; 1; 2; 2]), "tooFewElements", "argument 6 (E) has 5 elements; it needs 2*nEdges = 6"
  3, int32([1 2]),        "notIncidence", "argument 6 (E): entry 2 is 3, outside 1..nEdges = 1..1"
}];

%% Graph utilities
check_plugin ("buildIncidence", {edgeEnds, int32(3)}, [1 2], "edgeEnds and nNodes must be int32", 2, {
  1, int32([1 2; 2 4]),   "nodeOutOfRange", "argument 1 (edgeEnds): entry (2,2) is 4, outside 1..nNodes = 1..3"
  1, int32([1 0]),        "nodeOutOfRange", "argument 1 (edgeEnds): entry (1,2) is 0"
  1, int32([1; 2]),       "tooFewElements", ""
  1, int32([1 2 3; 2 3 1]), "warn:edgeEndsTransposed", "pass it transposed (nEdges x 2)"
  2, int32(-1),           "badNodeCount", "argument 2 (nNodes) is -1"
  2, intmax("int32"),     "badNodeCount", ""          % V would need 2^31 entries
  2, int32([]),           "emptyArgument", "argument 2 (nNodes) is empty"
});
check_plugin ("scoreLabeling", {int32([1 3 2]), nodePot, edgePot, edgeEnds}, [1 4], ...
              "y, edgeEnds must be int32", 1, [shape_faults(2, 3, 4); {
  1, int32([1 4 2]),      "labelOutOfRange", "argument 1 (y): entry 2 is 4, outside 1..maxState = 1..3"
  1, int32([1 0 2]),      "labelOutOfRange", ""
  1, int32([1 3]),        "tooFewElements", "argument 1 (y) has 2 elements; it needs nNodes = 3"
  3, int32(edgePot),      "notRealDouble", "argument 3 (edgePot)"
  4, int32([1 2; 2 3; 1 3; 3 3]), "tooFewElements", "argument 3 (edgePot) has 27 elements; it needs maxState*maxState*nEdges = 36"
}]);
reduceArgs = {nodePot, edgePot, nStates, edgeEnds, V, E, int32([0 3 0])};
check_plugin ("reduceObserved", reduceArgs, 3:7, "edgeEnds, nStates, V, E, clamped must be int32", ...
              6, [shape_faults(1, 2, 4); {
  3, int32([2; 4; 2]),    "stateCountOutOfRange", "argument 3 (nStates): entry 2 is 4"
  4, edgeEnds(:, 1),      "tooFewElements", "argument 4 (edgeEnds) has 3 elements; it needs 2*nEdges = 6"
  5, int32([1; 3; 5; 6]), "notIncidence", "argument 5 (V)"
  6, int32([1; 3; 1; 2; 3; 2]), "notIncidence", "argument 6 (E)"
  7, int32([0 3 3]),      "stateOutOfRange", "argument 7 (clamped): entry 3 is 3, outside 0..nStates(3) = 0..2"
  7, int32([0 -1 0]),     "stateOutOfRange", ""
  7, int32([0 3]),        "tooFewElements", "argument 7 (clamped) has 2 elements; it needs nNodes = 3"
}]);

%% Decoders
loopyArgs = {nodePot, edgePot, edgeEnds, nStates, V, E, int32(10)};
decoderFaults = [graphFaults; {7, int32([]), "emptyArgument", "argument 7 (maxIter) is empty"}];
check_plugin ("MaxMarg_Loopy", loopyArgs, 3:7, "edgeEnds, nStates, V, E, maxIter must be int32", ...
              3, decoderFaults);
check_plugin ("MaxMarg_TreeWeighted", [loopyArgs, {[0.5 0.5 1]}], 3:7, ...
              "edgeEnds, nStates, V, E, maxIter must be int32", 3, [decoderFaults; {
  8, [0.5 0.5],          "tooFewElements", "argument 8 (edgeWeights) has 2 elements; it needs nEdges = 3"
  8, [0.5 0 1],          "notPositive", "argument 8 (edgeWeights): entry 2 is 0"
}]);
dampingFaults = @(pos) {
  pos, 1,                "dampingOutOfRange", sprintf("argument %d (damping) is 1; it must lie in [0, 1)", pos)
  pos, -0.25,            "dampingOutOfRange", ""
  pos, NaN,              "dampingOutOfRange", ""
  pos, [],               "emptyArgument", sprintf("argument %d (damping) is empty", pos)
  pos, single(0.5),      "notRealDouble", sprintf("argument %d (damping)", pos)
};
check_plugin ("Marg_Loopy", loopyArgs, 3:7, "edgeEnds, nStates, V, E, maxIter must be int32", ...
              5, [decoderFaults; dampingFaults(8)]);
check_plugin ("Marg_TreeWeighted", [loopyArgs, {[0.5 0.5 1]}], 3:7, ...
              "edgeEnds, nStates, V, E, maxIter must be int32", 5, [decoderFaults; {
  8, [0.5 0.5],          "tooFewElements", "argument 8 (edgeWeights) has 2 elements; it needs nEdges = 3"
  8, [0.5 -1 1],         "notPositive", "argument 8 (edgeWeights): entry 2 is -1"
}; dampingFaults(9)]);

%% Conditional model: 3 nodes, 2 instances, 2 node and 1 edge features, 4 parameters
nI = 2; maxS = 3;
params = [0.5 -1 0.25 2];
nodeFeatures = reshape (1:12, nI, 2, 3) / 12;
edgeFeatures = reshape (1:6, nI, 1, 3) / 6;
nodeMap = int32 (mod (reshape (0:17, 3, maxS, 2), 5));       % 0..4
edgeMap = int32 (mod (reshape (0:26, maxS, maxS, 3, 1), 5));
Y = int32 ([1 3 2; 2 1 1]);
condFaults = {
  8, int32(3),            "instanceOutOfRange"
  8, int32(0),            "instanceOutOfRange"
  8, int32([]),           "emptyArgument"
  6, int32([2; 0; 2]),    "stateCountOutOfRange"
  7, int32([1 2; 2 4; 1 3]), "nodeOutOfRange"
  4, nodeMap + 1,          "parameterOutOfRange"  % 5 > numel(params)
  5, edgeMap + 1,          "parameterOutOfRange"
  4, nodeMap(:, :, 1),     "tooFewElements"
  3, edgeFeatures(1, :, :), "instanceCountMismatch"
  2, nodeFeatures(:, :, 1:2), "tooFewElements"
};
featureArgs = {params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, int32(2)};
% Entries past the first slice, of states that exist (node 3 and edge 3's
% second end have 2 states), name all their subscripts.
lateNodeMap = nodeMap; lateNodeMap(3, 2, 2) = 9;
lateEdgeMap = edgeMap; lateEdgeMap(2, 1, 3, 1) = 9;
unreadEdgeMap = edgeMap; unreadEdgeMap(1, 3, 3, 1) = 9;   % state 3 of node 3: not read
check_plugin ("Cond_featurePots", featureArgs, 4:8, ...
              "edgeEnds, nStates, nodeMap, edgeMap, i must be int32", 2, [condFaults, cell(rows (condFaults), 1); {
  4, nodeMap + 1,          "parameterOutOfRange", "argument 4 (nodeMap): entry (2,2,1) is 5, above numel(params) = 4"
  5, edgeMap + 1,          "parameterOutOfRange", "argument 5 (edgeMap): entry (2,2,1,1) is 5, above numel(params) = 4"
  4, lateNodeMap,          "parameterOutOfRange", "argument 4 (nodeMap): entry (3,2,2) is 9"
  5, lateEdgeMap,          "parameterOutOfRange", "argument 5 (edgeMap): entry (2,1,3,1) is 9"
  7, int32([1 2 3; 2 3 1]), "warn:edgeEndsTransposed", "argument 7 (edgeEnds) is 2 x 3"
}]);
[np, ep] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, unreadEdgeMap, ...
                                   nStates, edgeEnds, int32 (2));
assert (size (ep), [3 3 3]);
nodeBel = [0.5 0.5 0; 0.2 0.3 0.5; 1 0 0];
edgeBel = ones (3, 3, 3) / 9;
lossArgs = {zeros(1, 4), int32(2), nodeBel, edgeBel, edgeEnds, nStates, nodeMap, edgeMap, ...
            nodeFeatures, edgeFeatures, Y};
check_plugin ("Cond_LossGrad", lossArgs, [2 5 6 7 8 11], ...
              "edgeEnds, nStates, nodeMap, edgeMap, i, Y must be int32", 1, {
  2, int32(3),            "instanceOutOfRange"    % Y has 2 rows
  2, int32([]),           "emptyArgument"
  6, int32([2; 0; 2]),    "stateCountOutOfRange"
  5, int32([1 2; 2 4; 1 3]), "nodeOutOfRange"
  7, nodeMap + 1,          "parameterOutOfRange"   % 5 > numel(grad)
  8, edgeMap + 1,          "parameterOutOfRange"
  7, nodeMap(:, :, 1),     "tooFewElements"
  4, edgeBel(:, :, 1:2),   "tooFewElements"
  9, nodeFeatures(1, :, :), "instanceCountMismatch"
  10, edgeFeatures(:, :, 1:2), "tooFewElements"
  11, int32([1 3 2; 2 4 1]), "labelOutOfRange"
});
countArgs = {zeros(1, 4), int32(2), int32([2 1 1]), edgeEnds, nStates, nodeMap, edgeMap, ...
             nodeFeatures, edgeFeatures};
check_plugin ("Cond_FeatureCounts", countArgs, 2:7, ...
              "i, y, edgeEnds, nStates, nodeMap, edgeMap must be int32", 1, {
  2, int32(3),            "instanceOutOfRange", "argument 2 (i)"
  2, int32([]),           "emptyArgument", ""
  5, int32([2; 0; 2]),    "stateCountOutOfRange", ""
  4, int32([1 2; 2 4; 1 3]), "nodeOutOfRange", ""
  6, nodeMap + 1,          "parameterOutOfRange", "above numel(counts) = 4"
  7, edgeMap + 1,          "parameterOutOfRange", ""
  6, nodeMap(:, :, 1),     "tooFewElements", ""
  9, edgeFeatures(1, :, :), "instanceCountMismatch", ""
  9, edgeFeatures(:, :, 1:2), "tooFewElements", ""
  3, int32([2 4 1]),      "labelOutOfRange", "argument 3 (y)"
  3, int32([2 1 1; 1 1 1]), "notVector", "argument 3 (y) is 2 x 3"
  4, int32([1 2 3; 2 3 1]), "warn:edgeEndsTransposed", "argument 4 (edgeEnds) is 2 x 3"
});
pseudoArgs = {0, zeros(1, 4), int32(2), nodePot, edgePot, edgeEnds, V, E, nStates, nodeMap, ...
              edgeMap, nodeFeatures, edgeFeatures, Y};
check_plugin ("Cond_PseudoLoss", pseudoArgs, [3 6:11 14], ...
              "i, edgeEnds, V, E, nStates, nodeMap, edgeMap, Y must be int32", 2, {
  3, int32(3),            "instanceOutOfRange"
  1, [],                   "emptyArgument"
  9, int32([2; 0; 2]),    "stateCountOutOfRange"
  6, int32([1 2; 2 4; 1 3]), "nodeOutOfRange"
  8, int32([1; 3; 1; 2; 3; 2]), "notIncidence"
  10, nodeMap + 1,         "parameterOutOfRange"
  11, edgeMap + 1,         "parameterOutOfRange"
  5, edgePot(:, :, 1:2),   "tooFewElements"
  13, edgeFeatures(1, :, :), "instanceCountMismatch"
  14, int32([1 3 2; 2 4 1]), "labelOutOfRange"
});

objectiveArgs = {params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, V, E, ...
                 Y, int32([2 1 2])};
check_plugin ("Cond_PseudoObjective", objectiveArgs, 4:11, ...
              "nodeMap, edgeMap, nStates, edgeEnds, V, E, Y, instances must be int32", 2, {
  11, int32([1 3]),        "instanceOutOfRange"
  11, int32([0 1]),        "instanceOutOfRange"
  6, int32([2; 0; 2]),     "stateCountOutOfRange"
  7, int32([1 2; 2 4; 1 3]), "nodeOutOfRange"
  9, int32([1; 3; 1; 2; 3; 2]), "notIncidence"
  4, nodeMap + 1,          "parameterOutOfRange"   % 5 > numel(params), read by the kernel
  5, edgeMap + 10,         "parameterOutOfRange"
  4, nodeMap(:, :, 1),     "tooFewElements"
  3, edgeFeatures(1, :, :), "instanceCountMismatch"
  10, int32([1 3 2; 2 4 1]), "labelOutOfRange"      % instance 2 is listed
});
% No instance listed: Y's shape is still checked.
expect_error (@() Orvel_Cond_PseudoObjective (objectiveArgs{1:9}, Y(1, :), int32 ([])), ...
              "Orvel:Cond_PseudoObjective:instanceCountMismatch", "argument 10 (Y) has 1 row, not nInstances = 2");
[l, g] = Orvel_Cond_PseudoObjective (objectiveArgs{1:10}, int32 ([]));
assert (l == 0 && isequal (g, zeros (4, 1)));

%% Moves
s = int32 (1);
check_plugin ("Move_Expand", {nodePot, edgePot, edgeEnds, s, int32([1 2 3 1]), int32([4 2 1])}, ...
              3:6, "edgeEnds, s, y, swapPositions must be int32", 2, [shape_faults(1, 2, 3); {
  4, int32(3),            "stateOutOfRange", ""
  4, int32([]),           "emptyArgument", ""
  5, int32([1 4 3 1]),    "labelOutOfRange", ""      % node 2 reads y(2)
  6, int32([5 2 1]),      "positionOutOfRange", ""
  6, int32([4 2]),        "tooFewElements", ""
}]);
shrinkArgs = {int32([1 2 3]), s, int32(0), nodePot, edgePot, edgeEnds, zeros(3, 2), zeros(2, 2, 3)};
check_plugin ("Move_ExpandShrink", shrinkArgs, [1 2 3 6], "y, s1, s2, edgeEnds must be int32", 2, ...
              [shape_faults(4, 5, 6); {
  1, int32([1 2 4]),      "labelOutOfRange", ""
  2, int32(-1),           "stateOutOfRange", ""
  3, int32(3),            "stateOutOfRange", ""
  7, zeros(3, 1),         "tooFewElements", ""
  8, zeros(2, 2, 2),      "tooFewElements", ""
}]);
check_plugin ("Move_CutWeights", {zeros(3, 2), ones(2, 2, 3), edgeEnds}, 3, "edgeEnds must be int32", ...
              1, {
  3, int32([1 2; 2 4; 1 3]), "nodeOutOfRange", ""
  3, int32([1 2 3; 2 3 1]), "warn:edgeEndsTransposed", "argument 3 (edgeEnds) is 2 x 3"
  1, zeros(3, 1),         "tooFewColumns", "argument 1 (moveNodeEnergy) has 1 column; it needs 2"
  2, ones(2, 2, 2),       "tooFewElements", ""
  1, zeros(2^31, 0),      "dimensionTooLarge", ""
  1, zeros(3, 2, 0),       "tooFewElements", ""
});

%% Energy-domain decoders on the compact model: 3 nodes, 2 tables
energyArgs = {[0 1 Inf; 2 0 1; 1 1 0], cat(3, 1 - eye(3), [0 1 2; 1 0 1; 2 1 0]), ...
              int32([1 2 2]), [1 0 2.5], edgeEnds, int32([2; 3; 3]), V, E, int32(10)};
energyFaults = {
  1, [0 1 Inf; 2 0 1; NaN 1 0], "badNodeEnergy", "argument 1 (nodeEnergy): entry (3,1) is NaN"
  1, [0 1 Inf; 2 -Inf 1; 1 1 0], "badNodeEnergy", "entry (2,2) is -Inf"
  1, [Inf Inf 0; 2 0 1; 1 1 0], "allForbidden", "every state 1..nStates(1) = 1..2 of node 1"
  1, [1e300 1 0; 2 0 1; 1 1 0], "energyTooLarge", "above 2^900"
  1, zeros(2^31, 0),       "dimensionTooLarge", "argument 1 (nodeEnergy): dimension 1"
  1, zeros(3, 3, 0),       "tooFewElements", ...   % 3 rows, 3 columns, no elements
     "argument 1 (nodeEnergy) has 0 elements; it needs nNodes*maxState = 9"
  2, cat(3, 1 - eye(3), [0 1 2; 1 Inf 1; 2 1 0]), "tableNotFinite", ...
     "argument 2 (edgeTables): entry (2,2,2) is Inf"
  2, ones(2, 2),           "tableShape", "is 2 x 2 per table; it must be maxState x maxState = 3 x 3"
  3, int32([1 3 2]),       "tableOutOfRange", "argument 3 (edgeTable): entry 2 is 3, outside 1..nTables = 1..2"
  3, int32([1 2]),         "tooFewElements", "argument 3 (edgeTable) has 2 elements; it needs nEdges = 3"
  4, [1 -1 2],             "badWeight", "argument 4 (edgeWeight): entry 2 is -1"
  4, [1 Inf 2],            "badWeight", ""
  4, [1 1],                "tooFewElements", ""
  5, int32([1 2; 2 2; 1 3]), "selfLoop", "argument 5 (edgeEnds): edge 2 joins node 2 to itself"
  5, int32([1 2; 2 4; 1 3]), "nodeOutOfRange", ""
  5, int32([1 2 3; 2 3 1]), "warn:edgeEndsTransposed", "argument 5 (edgeEnds) is 2 x 3"
  6, int32([2; 4; 3]),     "stateCountOutOfRange", ""
  7, int32([1; 3; 5; 6]),  "notIncidence", ""
  8, int32([1; 3; 1; 2; 3; 2]), "notIncidence", ""
  9, int32([]),            "emptyArgument", ""
};
energyClass = "edgeTable, edgeEnds, nStates, V, E, maxIter must be int32";
check_plugin ("MinSum_TreeWeighted", energyArgs, [3 5:9], energyClass, 4, energyFaults);
check_plugin ("MinSum_Loopy", energyArgs, [3 5:9], energyClass, 3, energyFaults);
% The optional tenth argument, the stop tolerance.
for name = {"MinSum_TreeWeighted", "MinSum_Loopy"}
  f = str2func (["Orvel_" name{1}]);
  id = @(mnemonic) ["Orvel:" name{1} ":" mnemonic];
  expect_error (@() f (energyArgs{:}, -1e-3), id ("badTolerance"), ...
                "argument 10 (tolerance) is -0.001; it must be finite and >= 0");
  expect_error (@() f (energyArgs{:}, NaN), id ("badTolerance"), "is NaN");
  expect_error (@() f (energyArgs{:}, Inf), id ("badTolerance"), "is Inf");
  expect_error (@() f (energyArgs{:}, []), id ("emptyArgument"), "argument 10 (tolerance)");
  expect_error (@() f (energyArgs{:}, single (0)), id ("notRealDouble"), "argument 10 (tolerance)");
  expect_error (@() f (energyArgs{:}, 1i), id ("notRealDouble"), "argument 10 (tolerance)");
end

%% A 5-node chain of 2 states a node, passed as it is often mistyped.
chainEnds = int32 ([1 2; 2 3; 3 4; 4 5]);
[cV, cE] = Orvel_buildIncidence (chainEnds, int32 (5));
chainArgs = {rand(5, 2), rand(2, 2, 4), chainEnds, int32([2 2 2 2 2]), cV, cE, int32(5)};
% nodePot transposed: its 5 nodes read as states make edgePot look short,
% but the message is about nodePot.
bad = chainArgs; bad{1} = bad{1}';
expect_error (@() Orvel_MaxMarg_Loopy (bad{:}), "Orvel:MaxMarg_Loopy:nodePotTransposed", ...
              "argument 1 (nodePot) is 2 x 5, so maxState is 5, but argument 2 (edgePot) has 2 rows");
% edgeEnds transposed: read as the 2-edge list it also is, with a warning.
lastwarn ("");
V2 = Orvel_buildIncidence (chainEnds', int32 (5));
[message, id] = lastwarn ();
assert (id, "Orvel:buildIncidence:edgeEndsTransposed");
assert (! isempty (strfind (message, "argument 1 (edgeEnds) is 2 x 4: it is read as 2 edges")), message);
assert (V2, int32 ([1; 2; 4; 5; 5; 5]));
lastwarn ("");
Orvel_buildIncidence (chainEnds, int32 (5));
assert (lastwarn (), "");

%% The plug-ins that cut
check_plugin ("Move_Cut", {zeros(3, 2), ones(2, 2, 3), edgeEnds}, 3, "edgeEnds must be int32", 4, {
  3, int32([1 2; 2 4; 1 3]), "nodeOutOfRange"
  1, zeros(3, 1),         "tooFewColumns"
  2, ones(2, 2, 2),       "tooFewElements"
  1, zeros(2^31, 0),      "dimensionTooLarge"
  1, [0 Inf; 0 0; 0 0],   "notFinite"           % +Inf is allowed in column 1 only
  2, [1 1 1 1 1 1 1 1 1 NaN 1 1], "notFinite"     % edge 3 of moveEdgeEnergy
});
loopMessage = "edgeEnds, y0, maxSweeps (and edgeTable) must be int32";
potPot = [1 2 0.5; 3 1 2; 2 2 0.25];
y0 = int32 ([1; 3; 2]);
loopArgs = {potPot, edgePot, edgeEnds, y0, int32(5)};
loopFaults = {
  2, zeros(3, 3, 2),      "tooFewElements"
  3, int32([1 2; 2 4]),   "nodeOutOfRange"
  1, zeros(2^31, 0),      "dimensionTooLarge"
  4, int32([1; 4; 2]),    "labelOutOfRange"
  4, int32([1; 3]),       "tooFewElements"
  5, int32([]),           "emptyArgument"
  1, [1 2 0; 3 1 2; 2 2 1], "badPotential"      % a zero potential
  2, cat(3, edgePot(:, :, 1:2), -edgePot(:, :, 3)), "badPotential"
};
tables = cat (3, [0 1 2; 1 0 1; 2 1 0], 1 - eye (3));
compactArgs = {-log(potPot), tables, int32([1; 2; 1]), [0.5; 1; 2], edgeEnds, y0, int32(5)};
compactFaults = {
  1, [0 -Inf 1; 0 0 0; 1 1 1], "badNodeEnergy", ""
  1, [Inf Inf Inf; 0 0 0; 1 1 1], "allForbidden", ""
  2, cat(3, tables(:, :, 1), [0 1 Inf; 1 0 1; 1 1 0]), "tableNotFinite", ""
  5, int32([1 2; 2 2; 1 3]), "selfLoop", ""
  2, ones(3, 2, 2),       "tableShape", ""
  3, int32([1; 3; 1]),    "tableOutOfRange", ""
  3, int32([1; 2]),       "tooFewElements", ""
  4, [0.5; -1; 2],        "badWeight", ""
  4, [0.5; 1; 1e308],     "energyTooLarge", ""      % times a table entry of 2
  4, [0.5; 1],            "tooFewElements", ""
  1, [Inf 0 1; 0 0 0; 1 1 1], "forbiddenStart", ""  % node 1 starts in state 1
  6, int32([0; 3; 2]),    "labelOutOfRange",     "argument 6 (y0)"
  7, int32([]),           "emptyArgument",       "argument 7 (maxSweeps)"
  1, zeros(3, 3, 0),      "tooFewElements", ""  % 3 rows, 3 columns, no elements
};
% The earlier order (nodeEnergy, edgeTables, edgeEnds, y0, maxSweeps,
% edgeTable, edgeWeight), told apart by its classes, with its own positions
% in the messages.
earlierArgs = compactArgs([1 2 5 6 7 3 4]);
earlierFaults = {
  3, int32([1 2; 2 2; 1 3]), "selfLoop", ""
  6, int32([1; 3; 1]),    "tableOutOfRange",     "argument 6 (edgeTable)"
  7, [0.5; -1; 2],        "badWeight",           "argument 7 (edgeWeight)"
  4, int32([0; 3; 2]),    "labelOutOfRange",     "argument 4 (y0)"
};
for name = {"Move_AlphaExpansion", "Move_ExpandShrinkLoop"}
  check_plugin (name{1}, loopArgs, 3:5, loopMessage, 4, loopFaults);
  check_plugin (name{1}, compactArgs, [3 5:7], loopMessage, 4, compactFaults);
  check_plugin (name{1}, earlierArgs, [3:5 6], loopMessage, 4, earlierFaults);
  f = str2func (["Orvel_" name{1}]);
  [y1, e1, m1, s1] = f (compactArgs{:});
  [y2, e2, m2, s2] = f (earlierArgs{:});
  assert (isequal ({y1, e1, m1, s1}, {y2, e2, m2, s2}), [name{1} ": the two orders differ"]);
end

%% The move m-code's helpers: the min-cut binding and the energy tables
check_plugin ("orvel_maxflow", {[2 0; 0 3], int32([1 2]), [1 1]}, 2, "edges must be int32", 2, {
  1, [2 Inf; 0 3],        "notFinite", "argument 1 (terminalWeights): entry 3 is inf"
  1, [2; 0],              "tooFewElements", "argument 1 (terminalWeights) has 2 elements; it needs 2*nNodes = 4"
  2, int32([2 2]),        "selfLoop", "argument 2 (edges): row 1 joins node 2 to itself"
  2, int32([1 3]),        "nodeOutOfRange", "outside 1..nNodes = 1..2"
  3, [1 -1],              "badCapacity", "argument 3 (edgeWeights): entry 2 is -1"
  3, [1 NaN],             "badCapacity", "entry 2 is nan"
  3, 1,                   "tooFewElements", "argument 3 (edgeWeights) has 1 element; it needs 2*nEdges = 2"
});
for name = {"orvel_energies", "orvel_bad_potential"}
  check_plugin (name{1}, {[1 exp(-2) 0]}, [], "", 1, cell (0, 4));
end

disp ("Octave is still running: every bad input was refused");
