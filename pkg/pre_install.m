function pre_install (desc)
  % pkg install keeps the build's own output for its verbose mode: say what
  % is about to happen (the Makefile names each file on stderr as it goes).
  printf ('orvel %s: building the kernels and every plug-in with mkoctfile (-O3, no fused multiply-adds), 10 to 40 seconds\n', ...
          desc.version);
  fflush (stdout);
end
