function expect_error (f, expected, text)
  % EXPECT_ERROR  Call f and require an error. EXPECTED is an identifier
  % ("Orvel:...") matched exactly, or otherwise text the message must contain.
  % TEXT, where given and not empty, must stand in the message as well.
  if (nargin < 3)
    text = "";
  end
  try
    f ();
  catch err
    if (strncmp (expected, "Orvel:", 6))
      if (! strcmp (err.identifier, expected))
        error ("expected error %s, got [%s] %s", expected, err.identifier, err.message);
      end
    elseif (isempty (strfind (err.message, expected)))
      error ("expected an error containing '%s', got: %s", expected, err.message);
    end
    if (! isempty (text) && isempty (strfind (err.message, text)))
      error ("expected error %s to contain '%s', got: %s", expected, text, err.message);
    end
    return;
  end
  error ("expected error %s, but the call returned", expected);
end
