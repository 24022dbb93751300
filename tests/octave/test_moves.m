% The move plug-ins in the real host: results, both call forms of the
% in-place plug-ins, and refused input that leaves every argument unchanged.

% A 3-node chain, 3 states; potentials name their position (node n in state
% s is 10n+s, edge e at (u,v) is 100e+10u+v).
nodePot = [11 12 13; 21 22 23; 31 32 33];
edgeEnds = int32 ([1 2; 3 2]);
edgePot = zeros (3, 3, 2);
for e = 1:2
  edgePot(:, :, e) = 100 * e + 10 * (1:3)' + (1:3);
end

%% Orvel_Move_Expand
y = int32 ([3 1 2 9]);   % longer than nNodes; entry 4 is never read
[mn, me] = Orvel_Move_Expand (nodePot, edgePot, edgeEnds, int32 (1), y, int32 ([2 1 3]));
% Swapped positions: node 1 reads y(2) = 1, node 2 reads y(1) = 3.
assert (mn, [12 11; 22 23; 32 32]);
assert (size (me), [2 2 2]);
assert (me(:, :, 1), [122 123; 112 113]);   % (a,b) = choice of first, second end
assert (me(:, :, 2), [222 223; 222 223]);   % node 3 holds the expansion state
[mn, me] = Orvel_Move_Expand (nodePot, edgePot, int32 (zeros (0, 2)), int32 (2), y, int32 (1:3));
assert (mn, [13 13; 23 21; 33 32]);
assert (size (me), [2 2 0]);

exArgs = {nodePot, edgePot, edgeEnds, int32(0), int32([1 2 3]), int32([1 2 3])};
for k = 3:6   % the class check, each tested position
  bad = exArgs; bad{k} = double (bad{k});
  expect_error (@() Orvel_Move_Expand (bad{:}), "edgeEnds, s, y, swapPositions must be int32");
end
refused = {
  4, int32(3),            "Orvel:Move_Expand:stateOutOfRange"
  4, int32(-1),           "Orvel:Move_Expand:stateOutOfRange"
  3, int32([1 2; 3 4]),   "Orvel:Move_Expand:nodeOutOfRange"
  2, edgePot(:, :, 1),    "Orvel:Move_Expand:tooFewElements"
  6, int32([1 2]),        "Orvel:Move_Expand:tooFewElements"
  6, int32([1 4 2]),      "Orvel:Move_Expand:positionOutOfRange"
  5, int32([1 4 2]),      "Orvel:Move_Expand:labelOutOfRange"
  1, single(nodePot),     "Orvel:Move_Expand:notRealDouble"
  2, sparse(3, 6),        "Orvel:Move_Expand:notRealDouble"
};
for r = 1:rows (refused)
  bad = exArgs; bad{refused{r, 1}} = refused{r, 2};
  expect_error (@() Orvel_Move_Expand (bad{:}), refused{r, 3});
end
try
  Orvel_Move_Expand (exArgs{1:4}, int32 ([1 0 2]), exArgs{6});
  error ("a label 0 was accepted");
catch err
  assert (! isempty (strfind (err.message, "argument 5 (y): entry 2, the current state of node 2, is 0, outside 1..maxState = 1..3")), err.message);
end

%% Orvel_Move_ExpandShrink
% Node 1 holds the expansion state 2 (s1 = 1) and may shrink to 3 (s2 = 2).
y = int32 ([2 3 1]);
esArgs = {y, int32(1), int32(2), nodePot, edgePot, edgeEnds};
mnIn = -ones (3, 2); meIn = -ones (2, 2, 2);
Orvel_Move_ExpandShrink (esArgs{:}, mnIn, meIn);   % no output: writes arguments 7 and 8
assert (mnIn, [12 13; 22 23; 32 31]);
% Edge 1: first end in s1, second end in s2 (rule a): (1,1) is lowered to
% exp(-((E12 + E21) - E22)); the other entries come back through -ln and exp.
E = -log (edgePot([2 3 2 3], [2 2 3 3], 1)(1:5:end));   % (1,1) (2,1) (1,2) (2,2)
t = (E(3) + E(2)) - E(4);
expected = exp (-E);
if (t < E(1)) expected(1) = exp (-t); end
assert (meIn(:, :, 1)(:)', expected);
assert (meIn(:, :, 1)(1) > edgePot(2, 2, 1));   % lower energy: the rule did act
% Edge 2: node 3 (state 1) to node 2 (state 3), neither in s1: rule d.
E = -log ([edgePot(2, 2, 2), edgePot(1, 2, 2), edgePot(2, 3, 2), edgePot(1, 3, 2)]);
t = (E(3) + E(2)) - E(1);
expected = exp (-E);
if (t < E(4)) expected(4) = exp (-t); end
assert (meIn(:, :, 2)(:)', expected);

% Copy form: both arguments untouched, even a shared one; the copies keep
% the values beyond 2*nNodes and 4*nEdges.
mnBig = 7 * ones (4, 2); meShared = 5 * ones (1, 9); alias = meShared;
[mnOut, meOut] = Orvel_Move_ExpandShrink (esArgs{:}, mnBig, meShared);
assert (mnBig, 7 * ones (4, 2));
assert (meShared, 5 * ones (1, 9));
assert (alias, 5 * ones (1, 9));
assert (size (mnOut), [4 2]);
assert (mnOut(1:6), mnIn(:)');
assert (mnOut(7:8), [7 7]);
assert (meOut(1:8), meIn(:)');
assert (meOut(9), 5);
mnOnly = Orvel_Move_ExpandShrink (esArgs{:}, mnBig, meShared);   % one output
assert (mnOnly(1:6), mnIn(:)');
assert (meShared, 5 * ones (1, 9));

for k = [1 2 3 6]
  bad = esArgs; bad{k} = double (bad{k});
  expect_error (@() Orvel_Move_ExpandShrink (bad{:}, zeros (3, 2), zeros (2, 2, 2)), ...
                "y, s1, s2, edgeEnds must be int32");
end
refused = {
  2, int32(3),             "Orvel:Move_ExpandShrink:stateOutOfRange"
  3, int32(-1),            "Orvel:Move_ExpandShrink:stateOutOfRange"
  1, int32([2 4 1]),       "Orvel:Move_ExpandShrink:labelOutOfRange"
  1, int32([2 3]),         "Orvel:Move_ExpandShrink:tooFewElements"
  6, int32([1 2; 0 2]),    "Orvel:Move_ExpandShrink:nodeOutOfRange"
  5, ones(3, 3, 1),        "Orvel:Move_ExpandShrink:tooFewElements"
  7, zeros(3, 1),          "Orvel:Move_ExpandShrink:tooFewElements"
  8, zeros(2, 2, 1),       "Orvel:Move_ExpandShrink:tooFewElements"
  7, int32(zeros(3, 2)),   "Orvel:Move_ExpandShrink:notRealDouble"
  8, complex(zeros(2, 4)), "Orvel:Move_ExpandShrink:notRealDouble"
};
for r = 1:rows (refused)
  mnW = zeros (3, 2); meW = zeros (2, 2, 2);
  all8 = [esArgs, {mnW, meW}];
  all8{refused{r, 1}} = refused{r, 2};
  expect_error (@() Orvel_Move_ExpandShrink (all8{:}), refused{r, 3});
  assert (mnW, zeros (3, 2)); assert (meW, zeros (2, 2, 2));   % nothing written
end

%% Orvel_Move_CutWeights
mne = [1 10; 2 20; 3 30; 4 40];
mee = reshape ([0.5 2 7 3.25, 1 4 0 8], 2, 2, 2);   % per edge (1,1) (2,1) (1,2) (2,2)
ee = int32 ([1 2; 2 3]);   % node 2 ends both edges, node 4 none
folded = Orvel_Move_CutWeights (mne, mee, ee);   % copy form
assert (mne, [1 10; 2 20; 3 30; 4 40]);
assert (folded, [1 10+1.5; 2 (20+1.25)+3; 3 30+4; 4 40]);
Orvel_Move_CutWeights (mne, mee, ee);            % in place
assert (mne, folded);
Orvel_Move_CutWeights (mne, mee, ee);            % a second call adds again
assert (mne(:, 2), [13; (21.25+3)+1.25+3; 38; 40]);
same = mne;
Orvel_Move_CutWeights (mne, mee, int32 (zeros (0, 2)));
assert (mne, same);

expect_error (@() Orvel_Move_CutWeights (mne, mee, double (ee)), "edgeEnds must be int32");
keep = [1 10; 2 20; 3 30];
refused = {
  {keep(:, 1), mee, ee},        "Orvel:Move_CutWeights:tooFewColumns"
  {keep, mee(1:7), ee},         "Orvel:Move_CutWeights:tooFewElements"
  {keep, mee, int32([1 2; 2 4])}, "Orvel:Move_CutWeights:nodeOutOfRange"
  {single(keep), mee, ee},      "Orvel:Move_CutWeights:notRealDouble"
  {keep, single(mee), ee},      "Orvel:Move_CutWeights:notRealDouble"
};
for r = 1:rows (refused)
  expect_error (@() Orvel_Move_CutWeights (refused{r, 1}{:}), refused{r, 2});
end
assert (keep, [1 10; 2 20; 3 30]);
try
  Orvel_Move_CutWeights (keep, mee, int32 ([1 2; 2 4]));
catch err
  assert (! isempty (strfind (err.message, "argument 3 (edgeEnds): entry (2,2) is 4, outside 1..nNodes = 1..3")), err.message);
end

disp ("Octave is still running: move plug-in tests passed");
