1;
% Bad input to every plug-in, in the real host: each class of fault raises its
% identifier, a refused call changes none of its arguments (the in-place
% plug-ins included), and Octave is still running at the end.

function check_plugin (name, args, int32Positions, classMessage, nOutputs, faults)
  f = str2func (["Orvel_" name]);
  id = @(mnemonic) ["Orvel:" name ":" mnemonic];
  pristine = cellfun (@(a) a + 0, args, "UniformOutput", false);   % unshared copies
  outs = cell (1, nOutputs);
  [outs{:}] = f (args{:});           % the valid call is accepted

  % Faults that every plug-in shares.
  expect_error (@() f (args{1:end-1}), id ("tooFewArguments"));
  expect_error (@() f (), id ("tooFewArguments"));
  try
    outs = cell (1, nOutputs + 1);
    [outs{:}] = f (args{:});
    error ("%s: %d outputs were accepted", name, nOutputs + 1);
  catch err
    assert (err.identifier, id ("tooManyOutputs"));
  end
  for k = int32Positions
    bad = args; bad{k} = double (bad{k});
    expect_error (@() f (bad{:}), classMessage);
  end
  for k = setdiff (1:numel (args), int32Positions)
    bad = args; bad{k} = complex (bad{k}, 1);
    expect_error (@() f (bad{:}), id ("notRealDouble"));
    bad = args; bad{k} = single (bad{k});
    expect_error (@() f (bad{:}), id ("notRealDouble"));
  end

  % The plug-in's own faults: {position, replacement, mnemonic}.
  for r = 1:rows (faults)
    bad = args; bad{faults{r, 1}} = faults{r, 2};
    expect_error (@() f (bad{:}), id (faults{r, 3}));
    for k = 1:numel (args)
      if (k != faults{r, 1} && ! isequal (bad{k}, pristine{k}))
        error ("%s: argument %d changed by a refused call (%s)", name, k, faults{r, 3});
      end
    end
  end
end

huge = 2^31;   % past the largest 32-bit size: only an empty array can have it
edgeEnds = int32 ([1 2; 2 3; 1 3]);
nStates = int32 ([2; 3; 2]);
nodePot = [1 2 0; 3 1 2; 2 2 0];
edgePot = reshape (1:27, 3, 3, 3) / 10;
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
shapes = {
  2, zeros(3, 3, 2),      "tooFewElements"     % edgePot of two edges
  3, int32([1 2; 2 4]),   "nodeOutOfRange"
  3, int32([0 2; 2 3]),   "nodeOutOfRange"
  1, zeros(huge, 0),      "dimensionTooLarge"
  1, zeros(3, 3, 0),       "tooFewElements"     % 3 rows, 3 columns, no elements
};
graphFaults = [shapes;  {
  4, int32([2; 4; 2]),    "stateCountOutOfRange"
  4, int32([2; 0; 2]),    "stateCountOutOfRange"
  4, int32([2; 3]),       "tooFewElements"
  5, int32([1; 3; 5; 6]), "notIncidence"         % V(4) is not 2*nEdges+1
  6, int32([1; 3; 1; 2; 3; 2]), "notIncidence"   % node 3's group not ascending
  6, int32([1; 3; 1; 2; 2]), "tooFewElements"
}];

%% Graph utilities
check_plugin ("buildIncidence", {edgeEnds, int32(3)}, [1 2], "edgeEnds and nNodes must be int32", 2, {
  1, int32([1 2; 2 4]),   "nodeOutOfRange"
  1, int32([1; 2]),       "tooFewElements"
  2, int32(-1),           "badNodeCount"
  2, intmax("int32"),     "badNodeCount"         % V would need 2^31 entries
  2, int32([]),           "emptyArgument"
});
check_plugin ("scoreLabeling", {int32([1 3 2]), nodePot, edgePot, edgeEnds}, [1 4], ...
              "y, edgeEnds must be int32", 1, {
  1, int32([1 4 2]),      "labelOutOfRange"
  1, int32([1 3]),        "tooFewElements"
  3, zeros(3, 3, 2),      "tooFewElements"
  4, int32([1 2; 2 4]),   "nodeOutOfRange"
  2, zeros(huge, 0),      "dimensionTooLarge"
  2, zeros(3, 3, 0),       "tooFewElements"
});
reduceArgs = {nodePot, edgePot, nStates, edgeEnds, V, E, int32([0 3 0])};
reduceFaults = [shapes; {
  3, int32([2; 4; 2]),    "stateCountOutOfRange"
  5, int32([1; 3; 5; 6]), "notIncidence"
  6, int32([1; 3; 1; 2; 3; 2]), "notIncidence"
  7, int32([0 3 3]),      "stateOutOfRange"      % node 3 has 2 states
  7, int32([0 -1 0]),     "stateOutOfRange"
}];
reduceFaults([2 3], 1) = {4};                      % edgeEnds is argument 4 here
check_plugin ("reduceObserved", reduceArgs, 3:7, "edgeEnds, nStates, V, E, clamped must be int32", ...
              6, reduceFaults);

%% Decoders
if (exist ("Orvel_MaxMarg_Loopy") == 3)
  loopyArgs = {nodePot, edgePot, edgeEnds, nStates, V, E, int32(10)};
  decoderFaults = [graphFaults; {7, int32([]), "emptyArgument"}];
  check_plugin ("MaxMarg_Loopy", loopyArgs, 3:7, "edgeEnds, nStates, V, E, maxIter must be int32", ...
                3, decoderFaults);
end
if (exist ("Orvel_MaxMarg_TreeWeighted") == 3)
  check_plugin ("MaxMarg_TreeWeighted", [loopyArgs, {[0.5 0.5 1]}], 3:7, ...
                "edgeEnds, nStates, V, E, maxIter must be int32", 3, [decoderFaults; {
    8, [0.5 0.5],          "tooFewElements"
  }]);
end
check_plugin ("Marg_Loopy", loopyArgs, 3:7, "edgeEnds, nStates, V, E, maxIter must be int32", ...
              5, decoderFaults);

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
check_plugin ("Cond_featurePots", featureArgs, 4:8, ...
              "edgeEnds, nStates, nodeMap, edgeMap, i must be int32", 2, condFaults);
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

%% Moves
s = int32 (1);
check_plugin ("Move_Expand", {nodePot, edgePot, edgeEnds, s, int32([1 2 3 1]), int32([4 2 1])}, ...
              3:6, "edgeEnds, s, y, swapPositions must be int32", 2, [shapes; {
  4, int32(3),            "stateOutOfRange"
  4, int32([]),           "emptyArgument"
  5, int32([1 4 3 1]),    "labelOutOfRange"      % node 2 reads y(2)
  6, int32([5 2 1]),      "positionOutOfRange"
  6, int32([4 2]),        "tooFewElements"
}]);
shrinkArgs = {int32([1 2 3]), s, int32(0), nodePot, edgePot, edgeEnds, zeros(3, 2), zeros(2, 2, 3)};
check_plugin ("Move_ExpandShrink", shrinkArgs, [1 2 3 6], "y, s1, s2, edgeEnds must be int32", 2, {
  5, zeros(3, 3, 2),      "tooFewElements"
  6, int32([1 2; 2 4]),   "nodeOutOfRange"
  4, zeros(huge, 0),      "dimensionTooLarge"
  4, zeros(3, 3, 0),       "tooFewElements"
  1, int32([1 2 4]),      "labelOutOfRange"
  2, int32(-1),           "stateOutOfRange"
  3, int32(3),            "stateOutOfRange"
  7, zeros(3, 1),         "tooFewElements"
  8, zeros(2, 2, 2),      "tooFewElements"
});
check_plugin ("Move_CutWeights", {zeros(3, 2), ones(2, 2, 3), edgeEnds}, 3, "edgeEnds must be int32", ...
              1, {
  3, int32([1 2; 2 4; 1 3]), "nodeOutOfRange"
  1, zeros(3, 1),         "tooFewColumns"
  2, ones(2, 2, 2),       "tooFewElements"
  1, zeros(huge, 0),      "dimensionTooLarge"
  1, zeros(3, 2, 0),       "tooFewElements"
});

disp ("Octave is still running: every bad input was refused");
