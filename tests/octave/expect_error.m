function expect_error (f, expected)
  % EXPECT_ERROR  Call f and require an error. EXPECTED is an identifier
  % ("Orvel:...") matched exactly, or otherwise text the message must contain.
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
    return;
  end
  error ("expected error %s, but the call returned", expected);
end
