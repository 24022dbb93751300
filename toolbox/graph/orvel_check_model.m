function problems = orvel_check_model (nodePot, edgePot, edgeEnds, nStates, V, E)
  % ORVEL_CHECK_MODEL  Find what is wrong with a model before a decoder runs on it.
  %   PROBLEMS = orvel_check_model (NODEPOT, EDGEPOT, EDGEENDS)
  %   PROBLEMS = orvel_check_model (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, V, E)
  %   orvel_check_model (...)      prints "no problems found", or raises
  %                                Orvel:check_model:badModel listing them
  %
  %   The arrays as the plug-ins take them (help orvel); NSTATES, V and E
  %   may be left out or given as []. PROBLEMS is a cell column of
  %   messages, empty for a sound model, each naming the argument and the
  %   first entry at fault (and how many more there are):
  %   - classes: potentials that are not real double, integer arrays that
  %     are not int32;
  %   - shapes that look transposed: EDGEENDS 2 x nEdges, NODEPOT
  %     maxState x nNodes, EDGEPOT nEdges x maxState x maxState; EDGEPOT
  %     whose table count differs from the edge count;
  %   - end nodes outside 1..nNodes, NSTATES entries outside 1..maxState;
  %   - potentials that are NaN, infinite or negative, and node rows or
  %     edge tables that are all zero over their states (no labelling has
  %     a positive potential: the decoders' beliefs become NaN);
  %   - V and E that are not the incidence index of EDGEENDS
  %     (Orvel_buildIncidence).
  %   Entries beyond NSTATES(n) are not looked at.
  %
  %   Example: a triangle, its edge list transposed, then a node row of zeros
  %     nodePot = [0.5 0.5; 0 0; 0.2 0.8];
  %     edgePot = repmat ([2 1; 1 2], [1 1 3]);
  %     edgeEnds = int32 ([1 2; 2 3; 1 3]);
  %     problems = orvel_check_model (nodePot, edgePot, edgeEnds')
  %     problems = orvel_check_model (nodePot, edgePot, edgeEnds)
  %
  %   See also Orvel_buildIncidence, orvel_potentials.
  if (nargin < 3)
    error ('Orvel:check_model:tooFewArguments', ...
           'orvel_check_model: needs NODEPOT, EDGEPOT and EDGEENDS');
  end
  if (nargin < 4), nStates = []; end
  if (nargin < 5), V = []; end
  if (nargin < 6), E = []; end
  problems = check (nodePot, edgePot, edgeEnds, nStates, V, E);
  if (nargout == 0)
    if (isempty (problems))
      fprintf ('orvel_check_model: no problems found\n');
      clear problems;
    else
      error ('Orvel:check_model:badModel', 'orvel_check_model: %s:\n  %s', ...
             plural (numel (problems), 'problem'), strjoin (problems', '\n  '));
    end
  end
end

function problems = check (nodePot, edgePot, edgeEnds, nStates, V, E)
  problems = orvel_check_classes ('orvel_check_model', 'nodePot', nodePot, 'double', ...
                                  'edgePot', edgePot, 'double', 'edgeEnds', edgeEnds, 'int32?', ...
                                  'nStates', nStates, 'int32?', 'V', V, 'int32?', 'E', E, 'int32?');
  if (~isempty (problems))
    return;
  end
  [nNodes, maxState] = size (nodePot);
  nodeShape = sprintf ('nodePot is %d x %d (nNodes x maxState)', nNodes, maxState);
  if (ndims (nodePot) > 2)
    problems{end+1, 1} = sprintf ('nodePot has %d dimensions; it must be nNodes x maxState', ndims (nodePot));
    return;
  end
  if (size (edgeEnds, 2) ~= 2 || ndims (edgeEnds) > 2)
    if (size (edgeEnds, 1) == 2 && ndims (edgeEnds) == 2)
      problems{end+1, 1} = sprintf (['edgeEnds is 2 x %d and looks transposed: it is read as %s ' ...
                                     'and must be nEdges x 2, one edge per row (pass edgeEnds'')'], ...
                                    size (edgeEnds, 2), plural (2, 'edge'));
    else
      problems{end+1, 1} = sprintf ('edgeEnds is %s; it must be nEdges x 2, one edge per row', ...
                                    shape (edgeEnds));
    end
    return;
  end
  nEdges = size (edgeEnds, 1);
  [k1, k2, nTables] = size (edgePot);
  if (k1 ~= maxState || k2 ~= maxState)
    if (k1 == nNodes && k2 == nNodes && nNodes ~= maxState)
      problems{end+1, 1} = sprintf (['%s but edgePot is %d x %d per edge: nodePot looks transposed ' ...
                                     '(pass nodePot'')'], nodeShape, k1, k2);
    elseif (k1 == nEdges && k2 == maxState && nTables == maxState)
      problems{end+1, 1} = sprintf (['edgePot is %s and looks like nEdges x maxState x maxState; ' ...
                                     'it must be maxState x maxState x nEdges (permute (edgePot, [2 3 1]))'], ...
                                    shape (edgePot));
    else
      problems{end+1, 1} = sprintf ('edgePot is %d x %d per edge; %s, so it must be %d x %d per edge', ...
                                    k1, k2, nodeShape, maxState, maxState);
    end
    return;
  end
  if (nTables ~= nEdges)
    problems{end+1, 1} = sprintf ('edgePot holds %s (third dimension) and edgeEnds %s', ...
                                  plural (nTables, 'edge table'), plural (nEdges, 'edge'));
    return;
  end
  ends = double (edgeEnds);
  bad = find (ends < 1 | ends > nNodes);
  if (~isempty (bad))
    [e, k] = ind2sub (size (ends), bad(1));
    text = sprintf ('edgeEnds(%d, %d) is %d; end nodes lie in 1..%d (the rows of nodePot)%s', ...
                    e, k, ends(bad(1)), nNodes, more (numel (bad), 'such entry'));
    if (all (ends(:) >= 1 & ends(:) <= maxState) && maxState > nNodes)
      text = [text, sprintf('; %s and looks transposed (pass nodePot'')', nodeShape)];
    end
    problems{end+1, 1} = text;
    return;
  end
  if (isempty (nStates))
    nStates = repmat (maxState, nNodes, 1);
  else
    if (numel (nStates) ~= nNodes)
      problems{end+1, 1} = sprintf ('nStates has %s; nodePot has %s', plural (numel (nStates), 'entry'), ...
                                    plural (nNodes, 'row'));
      return;
    end
    bad = find (nStates(:) < 1 | nStates(:) > maxState);
    if (~isempty (bad))
      problems{end+1, 1} = sprintf ('nStates(%d) is %d; it must lie in 1..%d (the columns of nodePot)%s', ...
                                    bad(1), nStates(bad(1)), maxState, more (numel (bad), 'such entry'));
      return;
    end
  end
  nStates = double (nStates(:));
  nodeValid = bsxfun (@le, 1:maxState, nStates);
  problems = [problems; entries('nodePot', nodePot, nodeValid, 'node row', 'row %d')];
  a = ends(:, 1);  b = ends(:, 2);
  edgeValid = bsxfun (@and, reshape (bsxfun (@le, (1:maxState)', nStates(a)'), maxState, 1, nEdges), ...
                            reshape (bsxfun (@le, (1:maxState)', nStates(b)'), 1, maxState, nEdges));
  problems = [problems; entries('edgePot', edgePot, edgeValid, 'edge table', '(:, :, %d)')];
  problems = [problems; incidence(edgeEnds, nNodes, V, E)];
end

% NaN, infinite and negative entries, and rows (tables) all zero, among the
% entries that VALID marks; the last dimension of P counts the rows.
function problems = entries (name, p, valid, unit, unitFormat)
  problems = {};
  kinds = {'NaN', @isnan; 'infinite', @isinf; 'negative', @(x) x < 0};
  for k = 1:size (kinds, 1)
    bad = find (kinds{k, 2} (p) & valid);
    if (~isempty (bad))
      problems{end+1, 1} = sprintf ('%s%s is %s%s', name, subscript (size (p), bad(1)), ...
                                    describe (p(bad(1))), more (numel (bad), sprintf ('%s entry', kinds{k, 1})));
    end
  end
  if (strcmp (unit, 'node row'))
    zero = find (all (p == 0 | ~valid, 2));
  else
    zero = find (all (reshape (p == 0 | ~valid, [], size (p, 3)), 1));
  end
  if (~isempty (zero))
    problems{end+1, 1} = sprintf ('%s%s is all zero over its states, so no labelling has a positive potential%s', ...
                                  name, strrep (sprintf (unitFormat, zero(1)), 'row ', ' row '), ...
                                  more (numel (zero), sprintf ('such %s', unit)));
  end
end

function problems = incidence (edgeEnds, nNodes, V, E)
  problems = {};
  if (isempty (V) && isempty (E))
    return;
  end
  [V0, E0] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  howTo = sprintf ('make V and E with Orvel_buildIncidence (edgeEnds, int32 (%d))', nNodes);
  given = {'V', V, V0; 'E', E, E0};
  for k = 1:2
    [name, got, want] = given{k, :};
    if (numel (got) ~= numel (want))
      problems{end+1, 1} = sprintf ('%s has %s; the incidence index of edgeEnds has %d: %s', name, ...
                                    plural (numel (got), 'entry'), numel (want), howTo);
    else
      bad = find (got(:) ~= want(:), 1);
      if (~isempty (bad))
        problems{end+1, 1} = sprintf ('%s(%d) is %d; the incidence index of edgeEnds has %d there: %s', ...
                                      name, bad, got(bad), want(bad), howTo);
      end
    end
  end
end

function text = subscript (dims, index)
  sub = cell (1, numel (dims));
  [sub{:}] = ind2sub (dims, index);
  text = ['(', strjoin(cellfun (@num2str, sub, 'UniformOutput', false), ', '), ')'];
end

function text = describe (x)
  text = num2str (x);
  if (isnan (x))
    text = 'NaN';
  elseif (x < 0)
    text = sprintf ('negative (%g)', x);
  elseif (isinf (x))
    text = 'Inf';
  end
end

function text = shape (x)
  text = strjoin (cellfun (@num2str, num2cell (size (x)), 'UniformOutput', false), ' x ');
end

function text = more (count, what)
  text = '';
  if (count > 1)
    text = sprintf (' (%d %s in all)', count, plural_word (count, what));
  end
end

function text = plural (count, word)
  text = sprintf ('%d %s', count, plural_word (count, word));
end

function word = plural_word (count, word)
  if (count ~= 1)
    if (numel (word) > 1 && word(end) == 'y' && ~any (word(end-1) == 'aeiou'))
      word = [word(1:end-1), 'ies'];
    else
      word = [word, 's'];
    end
  end
end
