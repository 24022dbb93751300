// The load-time check: whether this CPU runs the vector paths, and whether
// they agree with the host's scalar functions, bit for bit, on a fixed set of
// inputs; only then does the dispatch take them.
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

#include <cmath>
#include <limits>
#include <vector>

#include "core/vectorMath.h"
#include "core/vectorMathShared.h"

namespace orvel {
namespace vectorMath {
namespace {

using namespace shared;

// The check set: every branch of the scalar functions, the edges between
// them, every table entry from both sides of its boundaries, and spread
// values from a fixed generator.

double nextUp(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }
double nextDown(double v) { return std::nextafter(v, -std::numeric_limits<double>::infinity()); }

void pushWithNeighbours(std::vector<double>& xs, double v) {
  xs.push_back(v);
  xs.push_back(nextUp(v));
  xs.push_back(nextDown(v));
}

struct SplitMix {
  u64 state;
  u64 next() {
    u64 z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

std::vector<double> expCheckSet() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs;
  for (const double v :
       {0.0, 0x1p-1074, 0x1p-1022, 1e-300, 0x1p-60, 0x1p-54, 0x1p-53, 1e-10, 0.5, 1.0, 2.0,
        0x1p9, 0x1p10, 700.0, 708.3964185322641, 709.782712893384, 710.0, 740.0, 744.4400719213812,
        745.1332191019411, 745.1332191019412, 746.0, 1e300, std::numeric_limits<double>::max(),
        inf}) {
    pushWithNeighbours(xs, v);
    pushWithNeighbours(xs, -v);
  }
  xs.push_back(std::numeric_limits<double>::quiet_NaN());
  xs.push_back(-std::numeric_limits<double>::quiet_NaN());
  // Both sides of each rounding boundary of k = round(x N / ln2), in every
  // table entry and a range of exponents, including the subnormal results.
  for (int k = -1100 * kN; k <= 1030 * kN; k += 127)
    pushWithNeighbours(xs, (k + 0.5) * 0x1.62e42fefa39efp-1 / kN);
  for (int k = -3 * kN; k <= 3 * kN; ++k) pushWithNeighbours(xs, (k + 0.5) * 0x1.62e42fefa39efp-1 / kN);
  SplitMix rng{12345};
  for (int m = 0; m < 60000; ++m) xs.push_back(-760 + 1520 * rng.uniform());
  for (int m = 0; m < 30000; ++m) {
    const double magnitude = std::ldexp(1.0, -64 + static_cast<int>(rng.next() % 75)) * (1 + rng.uniform());
    xs.push_back((rng.next() & 1) != 0 ? magnitude : -magnitude);
  }
  for (int m = 0; m < 10000; ++m) xs.push_back(fromBits(rng.next()));
  return xs;
}

std::vector<double> powCheckBases() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs;
  for (const double v : {0.0, 0x1p-1074, 0x1p-1060, 0x1p-1022, 1e-300, 1e-10, 0.25, 0.5, 0.7, 1.0, 1.5,
                         2.0, 3.0, 10.0, 1e10, 1e300, std::numeric_limits<double>::max(), inf}) {
    pushWithNeighbours(xs, v);
    pushWithNeighbours(xs, -v);
  }
  xs.push_back(std::numeric_limits<double>::quiet_NaN());
  // Each log subinterval: its start, middle and end, at a few exponents.
  for (u64 i = 0; i < kN; ++i)
    for (const u64 offset : {u64{0}, u64{1} << 44, (u64{1} << 45) - 1})
      for (const int e : {0, -1, -40, 30})
        xs.push_back(std::ldexp(fromBits(kLogOff + (i << (52 - kBits)) + offset), e));
  SplitMix rng{777};
  for (int m = 0; m < 2000; ++m) xs.push_back(rng.uniform());
  for (int m = 0; m < 1000; ++m)
    xs.push_back(std::ldexp(1 + rng.uniform(), -1074 + static_cast<int>(rng.next() % 2098)));
  for (int m = 0; m < 200; ++m) xs.push_back(fromBits(rng.next()));
  return xs;
}

std::vector<double> powCheckExponents() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> ys;
  for (const double v : {0.0, 0x1p-66, 0x1p-65, 1e-10, 1e-3, 0.5, 0.5016722408026756, 1.0, 1.9933333333333334,
                         2.0, 3.0, 7.3, 100.0, 1000.0, 0x1p62, 0x1p63, 1e300, inf}) {
    ys.push_back(v);
    ys.push_back(-v);
  }
  ys.push_back(nextDown(0x1p-65));
  ys.push_back(nextDown(0x1p63));
  ys.push_back(1.0 / 3);
  ys.push_back(-2.5);
  ys.push_back(std::numeric_limits<double>::quiet_NaN());
  return ys;
}

bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

bool agreesOn(const std::vector<double>& xs, const std::vector<double>& got,
              const auto& reference) {
  for (std::size_t m = 0; m < xs.size(); ++m)
    if (!sameBits(got[m], reference(xs[m]))) return false;
  return true;
}

}  // namespace

bool cpuHasVectorUnits() noexcept {
  __builtin_cpu_init();
  const bool cpu = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#if __has_include(<sys/platform/x86.h>)
  // The C library picks its FMA build from the features it counts as active
  // (which its tunables can switch off); require the same.
  return cpu && CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA);
#else
  return cpu;
#endif
}

bool chooseVectorExp(bool cpuSupported, double (*reference)(double)) noexcept {
  if (!cpuSupported) return false;
  const std::vector<double> xs = expCheckSet();
  std::vector<double> got(xs.size());
  expArrayVector(xs.data(), got.data(), static_cast<Index>(xs.size()));
  return agreesOn(xs, got, reference);
}

bool chooseVectorPow(bool cpuSupported, double (*reference)(double, double)) noexcept {
  if (!cpuSupported) return false;
  const std::vector<double> xs = powCheckBases();
  std::vector<double> got(xs.size());
  for (const double y : powCheckExponents()) {
    powArrayVector(xs.data(), y, got.data(), static_cast<Index>(xs.size()));
    if (!agreesOn(xs, got, [reference, y](double v) { return reference(v, y); })) return false;
  }
  return true;
}

}  // namespace vectorMath
}  // namespace orvel
