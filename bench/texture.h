#pragma once
// The textured grey image the generated stereo and denoising benchmarks
// start from, shared by bench_energy and bench_moves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

// Grey image, column-major (pixel (x, y) at y + h*x), values 0..255: random
// grey levels every 6 pixels, interpolated, plus noise.
inline std::vector<double> texture(std::int32_t w, std::int32_t h, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  const std::int32_t step = 6, gw = w / step + 2, gh = h / step + 2;
  std::vector<double> grid(static_cast<std::size_t>(gw * gh));
  for (auto& v : grid) v = 255 * unit(rng);
  std::vector<double> image(static_cast<std::size_t>(w * h));
  for (std::int32_t x = 0; x < w; ++x)
    for (std::int32_t y = 0; y < h; ++y) {
      const double fx = double(x) / step, fy = double(y) / step;
      const std::int32_t i = std::int32_t(fx), j = std::int32_t(fy);
      const double u = fx - i, v = fy - j;
      const double g = (1 - u) * (1 - v) * grid[j + gh * i] + u * (1 - v) * grid[j + gh * (i + 1)] +
                       (1 - u) * v * grid[j + 1 + gh * i] + u * v * grid[j + 1 + gh * (i + 1)];
      image[y + h * x] = std::round(std::clamp(g + 20 * (unit(rng) - 0.5), 0.0, 255.0));
    }
  return image;
}

}  // namespace bench
