% Every plug-in asked for fewer outputs than it has, and both forms of the
% in-place plug-ins: with an output asked for, the result comes back as a new
% array and the argument is untouched; with none, the caller's own array holds
% the same result. scripts/valgrind-octave runs this file under memcheck.
edgeEnds = int32 ([1 2; 2 3; 1 3; 3 3]);
nStates = int32 ([2; 3; 2]);
nodePot = [1 2 0; 3 1 2; 2 2 0];
edgePot = reshape (1:36, 3, 3, 4) / 10;
[V, E] = Orvel_buildIncidence (edgeEnds, int32 (3));

% Fewer outputs: the first ones are the same as with all of them.
V1 = Orvel_buildIncidence (edgeEnds, int32 (3));
assert (V1, V);
[p6, n6, s6, e6, ee6, ne6] = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32 ([0 2 0]));
[p2, n2] = Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32 ([0 2 0]));
assert ({p2, n2}, {p6, n6});
Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, int32 ([0 2 0]));
assert (ans, p6);
nI = 2;
params = [0.5 -1 0.25 2];
nodeFeatures = reshape (1:12, nI, 2, 3) / 12;
edgeFeatures = reshape (1:8, nI, 1, 4) / 8;
nodeMap = int32 (mod (reshape (0:17, 3, 3, 2), 5));
edgeMap = int32 (mod (reshape (0:35, 3, 3, 4, 1), 5));
Y = int32 ([1 3 2; 2 1 1]);
[np, ep] = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, int32 (2));
np1 = Orvel_Cond_featurePots (params, nodeFeatures, edgeFeatures, nodeMap, edgeMap, nStates, edgeEnds, int32 (2));
assert (np1, np);
y = int32 ([2 3 1]);
[mn, me] = Orvel_Move_Expand (nodePot, edgePot, edgeEnds, int32 (1), y, int32 (1:3));
assert (Orvel_Move_Expand (nodePot, edgePot, edgeEnds, int32 (1), y, int32 (1:3)), mn);
bel = Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (5));
Orvel_MaxMarg_Loopy (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (5));
assert (ans, bel);
bel = Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (5), [0.5 0.5 1 1]);
Orvel_MaxMarg_TreeWeighted (nodePot, edgePot, edgeEnds, nStates, V, E, int32 (5), [0.5 0.5 1 1]);
assert (ans, bel);

% In-place plug-ins: {function, arguments, written positions}.
nodeBel = [0.5 0.5 0; 0.2 0.3 0.5; 1 0 0];
inPlace = {
  @Orvel_Cond_LossGrad, {[1 2 3 4], int32(2), nodeBel, ones(3, 3, 4) / 9, edgeEnds, nStates, ...
                         nodeMap, edgeMap, nodeFeatures, edgeFeatures, Y}, 1
  @Orvel_Cond_PseudoLoss, {0.5, [1 2 3 4], int32(1), np, ep, edgeEnds, V, E, nStates, nodeMap, ...
                           edgeMap, nodeFeatures, edgeFeatures, Y}, [1 2]
  @Orvel_Move_ExpandShrink, {y, int32(1), int32(2), nodePot, edgePot, edgeEnds, zeros(3, 2), ...
                             zeros(2, 2, 4)}, [7 8]
  @Orvel_Move_CutWeights, {[1 2; 3 4; 5 6], reshape(1:16, 2, 2, 4), edgeEnds}, 1
};
for r = 1:rows (inPlace)
  [f, args, written] = inPlace{r, :};
  % Functional form: new arrays; the arguments keep their values.
  out = cell (1, numel (written));
  before = args;
  [out{:}] = f (args{:});
  assert (args, before);
  % Fewer outputs than written arguments: the first result is the same.
  first = f (args{:});
  assert (first, out{1});
  % In-place form: unshared copies of the written arguments receive the result.
  for k = written
    args{k} = args{k} + 0;
  end
  f (args{:});
  for j = 1:numel (written)
    assert (args{written(j)}, out{j}, 0);
    assert (! isequal (out{j}, before{written(j)}));   % the call did change something
  end
end
disp ("Octave is still running: both call forms agree");
