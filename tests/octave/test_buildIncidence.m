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

% Refused input: rows of test_bad_input.m.

% Only the first element of a scalar argument counts.
[V, E] = Orvel_buildIncidence (int32 ([1 2]), int32 ([2 9]));
assert (V, int32 ([1; 2; 3]));

disp ("Octave is still running: buildIncidence tests passed");
