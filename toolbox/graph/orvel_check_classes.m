function problems = orvel_check_classes (caller, varargin)
  % ORVEL_CHECK_CLASSES  The class check every m-code function of the toolbox
  % makes first: each argument named, with the class it has and the fix.
  %   orvel_check_classes (CALLER, NAME1, VALUE1, KIND1, NAME2, VALUE2, KIND2, ...)
  %   PROBLEMS = orvel_check_classes (...)
  %
  %   CALLER  the calling function's name, e.g. 'orvel_labeling_energy'.
  %   NAME    the argument's name as its help writes it (or a field,
  %           'model.edgeEnds').
  %   KIND    'int32'    an int32 array (node, state and edge numbers);
  %           'double'   a real, full double array (potentials, energies);
  %           'numeric'  real numbers of any numeric class, or logical;
  %           'struct'   a struct; 'struct:f1,f2' a struct with fields f1, f2;
  %           with a trailing '?', an empty VALUE ([]: not given) passes too.
  %
  %   Without an output, the first argument of the wrong class raises
  %   Orvel:<CALLER without orvel_>:notInt32 (notRealDouble, notNumeric,
  %   notStruct, missingField), e.g. "orvel_alpha_expansion: edgeEnds is double; it must
  %   be int32 (int32 (edgeEnds))". With an output nothing is raised:
  %   PROBLEMS is a cell column of every such message without the caller's
  %   name, empty when all pass (orvel_check_model lists them so).
  %
  %   Example: an edge list typed as doubles
  %     problems = orvel_check_classes ('orvel_labeling_energy', ...
  %                                     'nodeEnergy', [0 1; 1 0], 'double', ...
  %                                     'edgeEnds', [1 2], 'int32')
  %
  %   See also orvel_check_model.
  if (mod (numel (varargin), 3) ~= 0)
    error ('Orvel:check_classes:badCall', ...
           'orvel_check_classes: give NAME, VALUE, KIND for each argument');
  end
  problems = {};
  for k = 1:3:numel (varargin)
    [name, value, kind] = varargin{k:k+2};
    [text, mnemonic] = problem (name, value, kind);
    if (isempty (text))
      continue;
    end
    if (nargout == 0)
      error (['Orvel:', regexprep(caller, '^orvel_', ''), ':', mnemonic], '%s: %s', caller, text);
    end
    problems{end+1, 1} = text;
  end
end

function [text, mnemonic] = problem (name, value, kind)
  text = '';
  mnemonic = '';
  optional = kind(end) == '?';
  kind = strrep (kind, '?', '');
  fields = {};
  if (strncmp (kind, 'struct:', 7))
    fields = strsplit (kind(8:end), ',');
    kind = 'struct';
  end
  if (optional && isempty (value) && isnumeric (value))
    return;
  end
  got = describe (value);
  switch (kind)
    case 'int32'
      if (~isa (value, 'int32'))
        mnemonic = 'notInt32';
        text = sprintf ('%s is %s; it must be int32 (int32 (%s))', name, got, name);
      end
    case 'double'
      if (~isa (value, 'double') || ~isreal (value) || issparse (value))
        mnemonic = 'notRealDouble';
        text = sprintf ('%s is %s; it must be a real full double array%s', name, got, ...
                        fix_for (name, value));
      end
    case 'numeric'
      if (~((isnumeric (value) || islogical (value)) && isreal (value)))
        mnemonic = 'notNumeric';
        text = sprintf ('%s is %s; it must hold real numbers', name, got);
      end
    case 'struct'
      if (~isstruct (value))
        mnemonic = 'notStruct';
        text = sprintf ('%s is %s; it must be a struct', name, got);
      elseif (~all (isfield (value, fields)))
        missing = fields(~isfield (value, fields));
        mnemonic = 'missingField';
        text = sprintf ('%s has no field %s; it needs the fields %s', name, missing{1}, ...
                        strjoin (fields, ', '));
      end
    otherwise
      error ('Orvel:check_classes:badCall', 'orvel_check_classes: unknown KIND ''%s''', kind);
  end
end

% The conversion that makes a real double of VALUE, where there is one.
function text = fix_for (name, value)
  text = '';
  if (issparse (value))
    text = sprintf (' (full (%s))', name);
  elseif ((isnumeric (value) || islogical (value)) && isreal (value))
    text = sprintf (' (double (%s))', name);
  end
end

function text = describe (value)
  text = class (value);
  if (issparse (value))
    text = ['sparse ', text];
  elseif (isnumeric (value) && ~isreal (value))
    text = ['complex ', text];
  end
end
