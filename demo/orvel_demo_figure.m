function f = orvel_demo_figure (width, height)
  % ORVEL_DEMO_FIGURE  An invisible figure of WIDTH x HEIGHT pixels for a demo picture.
  %   F = ORVEL_DEMO_FIGURE (WIDTH, HEIGHT) works headless: in Octave the
  %   figure draws with the gnuplot toolkit when no other toolkit is there
  %   (octave-cli), so that orvel_demo_print can write it as PNG.
  if (exist ('OCTAVE_VERSION', 'builtin'))
    % octave-cli's one toolkit is gnuplot, whose warning says it is
    % unmaintained: true, and no help headless.
    warning ('off', 'Octave:gnuplot-graphics');
  end
  f = figure ('visible', 'off', 'position', [0 0 width height], 'color', 'w');
  if (exist ('OCTAVE_VERSION', 'builtin'))
    toolkits = available_graphics_toolkits ();
    if (isempty (toolkits))
      close (f);
      error ('Orvel:demo:noPlotting', ...
             ['Octave has no graphics toolkit here, so the demo cannot draw its pictures: ' ...
              'install gnuplot (Debian: apt-get install gnuplot-nox fonts-freefont-otf, ' ...
              'or run bash scripts/install-deps as root)']);
    end
    if (~any (strcmp (toolkits, graphics_toolkit ())) || ~any (strcmp (toolkits, 'qt')))
      if (any (strcmp (toolkits, 'gnuplot')))
        graphics_toolkit (f, 'gnuplot');
      end
    end
  end
end
