% Orvel_buildIncidence in the real host.
[V, E] = Orvel_buildIncidence (int32 ([1 2; 2 3; 1 3]), int32 (3));
assert (V, int32 ([1; 3; 5; 7]));
assert (E, int32 ([1; 3; 1; 2; 2; 3]));

[V, E] = Orvel_buildIncidence (int32 ([1 1; 1 2]), int32 (2));   % self-loop
assert (V, int32 ([1; 4; 5]));
assert (E, int32 ([1; 1; 2; 2]));

[V, E] = Orvel_buildIncidence (int32 (zeros (0, 2)), int32 (3)); % no edges
assert (V, int32 (ones (4, 1)));
assert (size (E), [0 1]);

[V, E] = Orvel_buildIncidence (int32 (zeros (0, 2)), int32 (0)); % empty graph
assert (V, int32 (1));
assert (class (E), "int32");

% One output asked for: only V is stored; E is made and released.
V = Orvel_buildIncidence (int32 ([2 1; 3 2; 3 1]), int32 (4));
assert (V, int32 ([1; 3; 5; 7; 7]));

% The class check: first and last tested position, one fixed message.
expect_error (@() Orvel_buildIncidence ([1 2; 2 3], int32 (3)), "edgeEnds and nNodes must be int32");
expect_error (@() Orvel_buildIncidence (int32 ([1 2; 2 3]), 3), "edgeEnds and nNodes must be int32");

% Argument and output counts.
expect_error (@() Orvel_buildIncidence (int32 ([1 2])), "Orvel:buildIncidence:tooFewArguments");
expect_error (@() Orvel_buildIncidence (), "Orvel:buildIncidence:tooFewArguments");
try
  [a, b, c] = Orvel_buildIncidence (int32 ([1 2]), int32 (2));
  error ("three outputs were accepted");
catch err
  assert (err.identifier, "Orvel:buildIncidence:tooManyOutputs");
end

% Validation.
expect_error (@() Orvel_buildIncidence (int32 ([1 2; 2 4]), int32 (3)), "Orvel:buildIncidence:nodeOutOfRange");
expect_error (@() Orvel_buildIncidence (int32 ([1 0]), int32 (3)), "Orvel:buildIncidence:nodeOutOfRange");
expect_error (@() Orvel_buildIncidence (int32 ([1 2]), int32 (-1)), "Orvel:buildIncidence:badNodeCount");
expect_error (@() Orvel_buildIncidence (int32 ([1 2]), int32 ([])), "Orvel:buildIncidence:emptyArgument");
expect_error (@() Orvel_buildIncidence (int32 ([1; 2]), int32 (2)), "Orvel:buildIncidence:tooFewElements");
try
  Orvel_buildIncidence (int32 ([1 2; 2 4]), int32 (3));
catch err
  % The message names the argument, the entry, its value and the range.
  assert (! isempty (strfind (err.message, "argument 1 (edgeEnds): entry (2,2) is 4, outside 1..nNodes = 1..3")));
end

% Only the first element of a scalar argument counts.
[V, E] = Orvel_buildIncidence (int32 ([1 2]), int32 ([2 9]));
assert (V, int32 ([1; 2; 3]));

disp ("Octave is still running: buildIncidence tests passed");
