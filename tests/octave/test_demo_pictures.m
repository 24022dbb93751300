function test_demo_pictures ()
  % The demo's figures drawn headless from small inputs: each PNG is written
  % at the size asked for and is not blank.
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (here, '..', '..', 'demo'));
  out = tempname ();
  mkdir (out);
  cleanup = onCleanup (@() confirm_and_remove (out));
  m = orvel_demo_image (24, 24, 3, 0.3, 1);
  results = struct ('name', {'decoder a', 'decoder b'}, 'labels', {m.truth, fliplr(m.truth)}, ...
                    'seconds', {0, 0});
  observed = false (24);
  observed(1:7:end) = true;
  orvel_demo_panels (m, results, fullfile (out, 'panels.png'), 'two decoders');
  orvel_demo_panels (m, results(1), fullfile (out, 'observed.png'), 'observed', observed);
  orvel_train_plot ({[100 20 5 4], [90 30 8]}, {'one', 'two'}, fullfile (out, 'loss.png'));
  truth = 1 + (rand (2, 64) > 0.5);
  orvel_demo_crf_figure (8, truth, rand (2, 64), truth, {3 - truth, truth}, {'one', 'two'}, ...
                         fullfile (out, 'crf.png'));
  expected = {'panels.png', [550 1600]; 'observed.png', [550 1200]; 'loss.png', [560 900]; ...
              'crf.png', [2 * 270 + 110, 5 * 230]};
  for k = 1:size (expected, 1)
    img = imread (fullfile (out, expected{k, 1}));
    got = size (img);
    assert (isequal (got(1:2), expected{k, 2}), '%s is %d x %d pixels, not %d x %d', ...
            expected{k, 1}, got(1), got(2), expected{k, 2});
    assert (numel (unique (img(:))) > 8, '%s looks blank', expected{k, 1});
  end
end

function confirm_and_remove (folder)
  confirm_recursive_rmdir (false, 'local');
  rmdir (folder, 's');
end
