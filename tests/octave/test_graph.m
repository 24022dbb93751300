% Orvel_scoreLabeling and Orvel_reduceObserved in the real host.

%% scoreLabeling
nodePot = [2 1; 1 4];                 % rows are nodes
edgePot = reshape ([5 7 3 11], 2, 2); % edgePot(1,2) = 3, edgePot(2,1) = 7
assert (Orvel_scoreLabeling (int32([1 2]), nodePot, edgePot, int32([1 2])), log (2) + log (4) + log (3));
% Ends swapped, slice not transposed: the entry edgePot(2,1) is selected.
assert (Orvel_scoreLabeling (int32([1; 2]), nodePot, edgePot, int32([2 1])), log (2) + log (4) + log (7));
% Only the first nNodes labels are read.
assert (Orvel_scoreLabeling (int32([1 2 99]), nodePot, edgePot, int32([1 2])), log (24), eps (log (24)));
assert (Orvel_scoreLabeling (int32([1 2]), nodePot, zeros (2, 2, 0), int32 (zeros (0, 2))), log (2) + log (4));
assert (Orvel_scoreLabeling (int32([]), zeros (0, 0), zeros (0, 0), int32 (zeros (0, 2))), 0);
assert (Orvel_scoreLabeling (int32([1 2]), nodePot, reshape ([5 7 0 11], 2, 2), int32([1 2])), -Inf);
assert (isnan (Orvel_scoreLabeling (int32([1 2]), nodePot, reshape ([5 7 -3 11], 2, 2), int32([1 2]))));

% Refused input: rows of test_bad_input.m.

%% reduceObserved: chain 1 - 2 - 3 with node 2 observed in state 2
nodePot = [2 7; 3 11; 5 13];
edgePot = cat (3, [1 3; 2 4], [5 7; 6 8]);
edgeEnds = int32([1 2; 2 3]);
nStates = int32([2 2 2]);
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
[rNodePot, newNodeNum, rNStates, rEdgePot, rEdgeEnds, newEdgeNum] = ...
    Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32([0 2 0]));
% Node 1 (first end of edge 1) times edgePot(s,2,1); node 3 (second end of
% edge 2) times edgePot(2,s,2).
assert (rNodePot, [2*3 7*4; 5*6 13*8]);
assert (newNodeNum, int32([1; 0; 2]));
assert (rNStates, int32([2; 2]));
assert (size (rEdgePot), [2 2 0]);
assert (class (rEdgePot), "double");
assert (size (rEdgeEnds), [0 2]);
assert (class (rEdgeEnds), "int32");
assert (newEdgeNum, int32([0; 0]));

%% Shapes and classes of all six outputs, from all free to all observed
% Node 1 has one of two states (its second entries are not read); edge 3 is a
% self-loop on node 2.
nodePot = [2 NaN; 3 5; 7 11];
edgePot = cat (3, [13 17; NaN NaN], [19 23; 29 31], [37 41; 43 47]);
edgeEnds = int32([1 2; 2 3; 2 2]);
nStates = int32([1; 2; 2]);
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));
cases = {
  % clamped    nFree nFreeEdges newNodeNum  newEdgeNum
  [0 0 0],     3,    3,         [1 2 3],    [1 2 3]
  [0 0 1],     2,    2,         [1 2 0],    [1 0 2]
  [1 0 0],     2,    2,         [0 1 2],    [0 1 2]
  [1 2 2],     0,    0,         [0 0 0],    [0 0 0]
};
for k = 1:rows (cases)
  [clamped, nFree, nFreeEdges, nodeNum, edgeNum] = cases{k, :};
  out = cell (1, 6);
  [out{:}] = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32 (clamped));
  assert (cellfun (@class, out, "UniformOutput", false), ...
          {"double", "int32", "int32", "double", "int32", "int32"});
  assert (size (out{1}), [nFree 2]);
  assert (size (out{4}, 3), nFreeEdges);
  assert (ndims (out{4}) == 3 || nFreeEdges == 1);
  assert (size (out{5}), [nFreeEdges 2]);
  assert (out{2}, int32 (nodeNum(:)));
  assert (out{6}, int32 (edgeNum(:)));
  assert (out{3}, nStates(nodeNum > 0));
  kept = find (edgeNum);
  assert (out{5}, reshape (out{2}(edgeEnds(kept, :)), [], 2));
end
% All free: the model comes back, with 0 beyond nStates.
out = cell (1, 6);
[out{:}] = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32([0 0 0]));
assert (out{1}, [2 0; 3 5; 7 11]);
assert (out{4}, cat (3, [13 17; 0 0], [19 23; 29 31], [37 41; 43 47]));
assert (out{5}, edgeEnds);
% Node 3 observed in state 2: node 2 is edge 2's first end, times
% edgePot(s,2,2); the self-loop on node 2 stays and folds nothing.
[rNodePot, ~, ~, rEdgePot] = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32([0 0 2]));
assert (rNodePot, [2 0; 3*23 5*31]);
assert (rEdgePot, cat (3, [13 17; 0 0], [37 41; 43 47]));

% Fewer outputs asked for: the first ones come back unchanged.
[a, b] = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32([0 0 2]));
assert (a, rNodePot);
assert (b, int32([1; 2; 0]));
a = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32([1 0 0]));
assert (size (a), [2 2]);

%% Reduction and score together: on every labelling of the free nodes, the
% reduced model's log-potential differs from the full one's by one constant.
rand ("seed", 3);
nNodes = 6; maxState = 3;
edgeEnds = int32([1 2; 2 3; 3 4; 4 5; 5 6; 6 1; 1 4; 3 3; 2 5]);
nEdges = rows (edgeEnds);
nStates = int32([3 2 3 1 3 2]);
nodePot = 0.1 + rand (nNodes, maxState);
edgePot = 0.1 + rand (maxState, maxState, nEdges);
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
clamped = int32([0 2 0 1 0 0]);
[rNodePot, newNodeNum, rNStates, rEdgePot, rEdgeEnds] = ...
    Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, clamped);
free = find (clamped == 0);
ranges = arrayfun (@(s) 1:s, rNStates, "UniformOutput", false);
[g{1:numel(free)}] = ndgrid (ranges{:});
labellings = int32 (cell2mat (cellfun (@(x) x(:), g, "UniformOutput", false)));
differences = zeros (rows (labellings), 1);
for k = 1:rows (labellings)
  y = clamped;
  y(free) = labellings(k, newNodeNum(free));
  differences(k) = Orvel_scoreLabeling (labellings(k, :), rNodePot, rEdgePot, rEdgeEnds) ...
                   - Orvel_scoreLabeling (y, nodePot, edgePot, edgeEnds);
end
assert (rows (labellings), 3 * 3 * 3 * 2);
assert (differences, repmat (differences(1), size (differences)), 1e-12);

disp ("Octave is still running: graph tests passed");
