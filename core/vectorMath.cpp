// The dispatch: each entry point takes the path the load-time check chose
// for this process (decided once, at the first call). The decisions, the
// tables and the calls into the vector kernels share this file so that a
// short array costs one call into a kernel, no more.
#include "core/vectorMath.h"

#include <cmath>

#include "core/vectorMathShared.h"

namespace orvel {
namespace vectorMath {
namespace {

double scalarExp(double v) { return std::exp(v); }
double scalarPow(double v, double y) { return std::pow(v, y); }

}  // namespace

const Tables& tables() noexcept {
  static const Tables t = shared::deriveTables();
  return t;
}

void expArrayVector(const double* x, double* out, Index n) noexcept {
  shared::expVector(x, out, n, tables());
}

void powArrayVector(const double* x, double y, double* out, Index n) noexcept {
  shared::powVector(x, y, out, n, tables());
}

Path expPath() noexcept {
  static const Path path =
      chooseVectorExp(cpuHasVectorUnits(), &scalarExp) ? Path::vector : Path::scalar;
  return path;
}

Path powPath() noexcept {
  static const Path path =
      chooseVectorPow(cpuHasVectorUnits(), &scalarPow) ? Path::vector : Path::scalar;
  return path;
}

}  // namespace vectorMath

void expArray(const double* x, double* out, Index n) noexcept {
  if (vectorMath::expPath() == vectorMath::Path::vector) {
    vectorMath::expArrayVector(x, out, n);
    return;
  }
  for (Index k = 0; k < n; ++k) out[k] = std::exp(x[k]);
}

void powArray(const double* x, double y, double* out, Index n) noexcept {
  if (vectorMath::powPath() == vectorMath::Path::vector) {
    vectorMath::powArrayVector(x, y, out, n);
    return;
  }
  for (Index k = 0; k < n; ++k) out[k] = std::pow(x[k], y);
}

}  // namespace orvel
