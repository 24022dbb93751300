% The error f() raises (message and identifier empty when it raises none).
function err = caught (f)
  err = struct ('message', '', 'identifier', '');
  try
    f ();
  catch err
  end
end
