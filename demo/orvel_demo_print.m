function orvel_demo_print (f, file)
  % ORVEL_DEMO_PRINT  Write the figure F of orvel_demo_figure to the PNG FILE, at
  %   its size in pixels, and close it.
  format = '-dpng';
  if (exist ('OCTAVE_VERSION', 'builtin') && strcmp (get (f, '__graphics_toolkit__'), 'gnuplot'))
    format = '-dpngcairo';   % gnuplot's own PNG: no Ghostscript needed
  end
  state = warning ('off', 'print:nogs');
  print (f, format, '-r96', file);
  warning (state);
  close (f);
end
