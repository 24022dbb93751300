#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/vectorMath.h"
#include "tests/models/testModels.h"

namespace orvel {
namespace {

using Reals = std::vector<double>;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using testing::sameBits;

// The inputs where got differs from want, at most a few, for the message.
std::string mismatches(const Reals& x, const Reals& got, const Reals& want) {
  std::string out;
  int shown = 0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (sameBits(got[k], want[k])) continue;
    ++count;
    if (shown++ < 5) {
      char line[160];
      std::snprintf(line, sizeof line, "x = %a: %a, want %a\n", x[k], got[k], want[k]);
      out += line;
    }
  }
  return count == 0 ? out : std::to_string(count) + " mismatches\n" + out;
}

// Uniform values over [lo, hi], magnitudes spread over every exponent of
// [2^minExp, 2^maxExp) with both signs (or only positive), and raw bit patterns.
Reals spread(std::uint64_t seed, std::size_t nUniform, double lo, double hi, std::size_t nLog,
             int minExp, int maxExp, bool positive, std::size_t nBits) {
  std::mt19937_64 rng(seed);
  Reals x;
  std::uniform_real_distribution<double> uniform(lo, hi), mantissa(1, 2);
  std::uniform_int_distribution<int> exponent(minExp, maxExp - 1);
  for (std::size_t k = 0; k < nUniform; ++k) x.push_back(uniform(rng));
  for (std::size_t k = 0; k < nLog; ++k) {
    const double m = std::ldexp(mantissa(rng), exponent(rng));
    x.push_back(positive || (rng() & 1) ? m : -m);
  }
  for (std::size_t k = 0; k < nBits; ++k) x.push_back(std::bit_cast<double>(rng()));
  return x;
}

const Reals expSpecials{0.0,      -0.0,      0x1p-1074, -0x1p-1074, 0x1p-55, -0x1p-55,
                        0x1p-54,  -0x1p-54,  511.99,    512.0,      -512.0,  -511.99,
                        709.78,   709.79,    -708.4,    -745.13,    -745.14, -1100.0,
                        1100.0,   inf,       -inf,      nan,        -nan,    1.0,
                        -1.0,     0x1.62e42fefa39efp-8, 0x1.62e42fefa39efp-9};

bool onTheProjectsHost() { return std::string(gnu_get_libc_version()) == "2.36"; }

TEST(VectorMathDispatch, TakesTheVectorPathWhereTheCpuAndTheCheckAllow) {
  if (!vectorMath::cpuHasVectorUnits()) {
    EXPECT_EQ(vectorMath::expPath(), vectorMath::Path::scalar);
    EXPECT_EQ(vectorMath::powPath(), vectorMath::Path::scalar);
    return;
  }
  // The transcription is of the C library this project targets: there the
  // load-time check must pass; elsewhere either path is correct, and the
  // test says it could not tell.
  if (!onTheProjectsHost())
    GTEST_SKIP() << "the vector paths transcribe C library 2.36; this host runs "
                 << gnu_get_libc_version();
  EXPECT_EQ(vectorMath::expPath(), vectorMath::Path::vector);
  EXPECT_EQ(vectorMath::powPath(), vectorMath::Path::vector);
}

double expOffByOneUlpAtOne(double v) {
  const double e = std::exp(v);
  return v == 1.0 ? std::nextafter(e, inf) : e;
}
double powOffAtTheTreeWeight(double v, double y) {
  const double p = std::pow(v, y);
  return v == 0.5 && y == 0.5016722408026756 ? std::nextafter(p, 0.0) : p;
}
double scalarExp(double v) { return std::exp(v); }
double scalarPow(double v, double y) { return std::pow(v, y); }

TEST(VectorMathDispatch, FallsBackWithoutTheUnitsOrWhenTheCheckFails) {
  EXPECT_FALSE(vectorMath::chooseVectorExp(false, scalarExp));
  EXPECT_FALSE(vectorMath::chooseVectorPow(false, scalarPow));
  if (!vectorMath::cpuHasVectorUnits()) GTEST_SKIP() << "this CPU has no AVX2 and FMA";
  // One ulp off at one input of the check set is enough to refuse.
  EXPECT_FALSE(vectorMath::chooseVectorExp(true, expOffByOneUlpAtOne));
  EXPECT_FALSE(vectorMath::chooseVectorPow(true, powOffAtTheTreeWeight));
  if (onTheProjectsHost()) {
    EXPECT_TRUE(vectorMath::chooseVectorExp(true, scalarExp));
    EXPECT_TRUE(vectorMath::chooseVectorPow(true, scalarPow));
  }
}

// With the C library's AVX2 switched off by its tunables, it runs its exp
// and pow without FMA: the vector path must stand down and the array
// functions still give the library's bits. Runs this test again in a child
// process started with that switch.
constexpr const char* kNoAvx2 = "glibc.cpu.hwcaps=-AVX2";

TEST(VectorMathDispatch, ScalarWhereTheLibraryRunsWithoutAvx2) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::string(tunables) == kNoAvx2) {
    EXPECT_EQ(vectorMath::expPath(), vectorMath::Path::scalar);
    EXPECT_EQ(vectorMath::powPath(), vectorMath::Path::scalar);
    Reals x = spread(4, 20'000, -750, 750, 0, 0, 1, false, 0), got(x.size()), want(x.size());
    expArray(x.data(), got.data(), static_cast<Index>(x.size()));
    for (std::size_t k = 0; k < x.size(); ++k) want[k] = std::exp(x[k]);
    EXPECT_EQ(mismatches(x, got, want), "");
    for (double& v : x) v = std::fabs(v) / 750;
    powArray(x.data(), 0.5016722408026756, got.data(), static_cast<Index>(x.size()));
    for (std::size_t k = 0; k < x.size(); ++k) want[k] = std::pow(x[k], 0.5016722408026756);
    EXPECT_EQ(mismatches(x, got, want), "");
    return;
  }
  std::string filter = "--gtest_filter=VectorMathDispatch.ScalarWhereTheLibraryRunsWithoutAvx2";
  std::string environment = std::string("GLIBC_TUNABLES=") + kNoAvx2;
  char program[] = "/proc/self/exe";
  char* argv[] = {program, filter.data(), nullptr};
  char* envp[] = {environment.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, envp), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run failed";
}

TEST(VectorExp, SameBitsAsTheScalarExp) {
  if (!vectorMath::cpuHasVectorUnits()) GTEST_SKIP() << "this CPU has no AVX2 and FMA";
  Reals x = spread(1, 2'000'000, -750, 750, 1'000'000, -60, 11, false, 500'000);
  x.insert(x.end(), expSpecials.begin(), expSpecials.end());
  Reals got(x.size()), want(x.size());
  vectorMath::expArrayVector(x.data(), got.data(), static_cast<Index>(x.size()));
  for (std::size_t k = 0; k < x.size(); ++k) want[k] = std::exp(x[k]);
  EXPECT_EQ(mismatches(x, got, want), "");
}

TEST(ExpArray, EveryLengthAndInPlace) {
  // Lengths around the block of four, special lanes in every position.
  for (Index n = 0; n <= 9; ++n)
    for (std::size_t shift = 0; shift < 4; ++shift) {
      Reals x(static_cast<std::size_t>(n)), want(x.size()), got(x.size(), -1.0);
      for (std::size_t k = 0; k < x.size(); ++k) x[k] = expSpecials[(k + shift * 5) % expSpecials.size()];
      for (std::size_t k = 0; k < x.size(); ++k) want[k] = std::exp(x[k]);
      expArray(x.data(), got.data(), n);
      EXPECT_EQ(mismatches(x, got, want), "") << "n = " << n;
      Reals inPlace = x;
      expArray(inPlace.data(), inPlace.data(), n);
      EXPECT_EQ(mismatches(x, inPlace, want), "") << "in place, n = " << n;
    }
}

// Exponents: the tree-reweighted decoder's usual weights (nNodes - 1) / nEdges
// on a 300x300 grid and on a random graph of average degree 6, their
// reciprocals, plain values, both signs, and exponents outside the vector
// path's range (tiny, huge, zero, NaN, Inf).
const Reals powExponents{0.5016722408026756, 1 / 0.5016722408026756, 1.0 / 3, 3.0, 0.5, 2.0,
                         -0.7, 1e-3, 123.4, -1075.5, 0x1p-66, 0x1p64, 0.0, -0.0, nan, inf, -inf};

TEST(VectorPow, SameBitsAsTheScalarPow) {
  if (!vectorMath::cpuHasVectorUnits()) GTEST_SKIP() << "this CPU has no AVX2 and FMA";
  Reals x = spread(2, 150'000, 0, 1, 150'000, -1074, 1024, true, 50'000);
  x.insert(x.end(), {0.0, -0.0, 1.0, -1.0, -2.0, -0.5, 0x1p-1074, 0x1p-1022, inf, -inf, nan,
                     std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0)});
  std::mt19937_64 rng(3);
  Reals exponents = powExponents;
  std::uniform_real_distribution<double> wide(-40, 40);
  for (int k = 0; k < 8; ++k) exponents.push_back(wide(rng));
  Reals got(x.size()), want(x.size());
  for (const double y : exponents) {
    vectorMath::powArrayVector(x.data(), y, got.data(), static_cast<Index>(x.size()));
    for (std::size_t k = 0; k < x.size(); ++k) want[k] = std::pow(x[k], y);
    EXPECT_EQ(mismatches(x, got, want), "") << "y = " << y;
  }
}

TEST(PowArray, EveryLengthAndInPlace) {
  const Reals bases{0.25, 1.0, 0.0, -2.0, 3.5, nan, 1e-300, 0x1p-1060, inf, 0.999};
  for (const double y : {0.5016722408026756, 2.0, -0.5, 0.0})
    for (Index n = 0; n <= 9; ++n) {
      Reals x(bases.begin(), bases.begin() + n), want(x.size()), got(x.size(), -1.0);
      for (std::size_t k = 0; k < x.size(); ++k) want[k] = std::pow(x[k], y);
      powArray(x.data(), y, got.data(), n);
      EXPECT_EQ(mismatches(x, got, want), "") << "n = " << n << ", y = " << y;
      powArray(x.data(), y, x.data(), n);
      EXPECT_EQ(mismatches(x, x, want), "") << "in place, n = " << n << ", y = " << y;
    }
}

}  // namespace
}  // namespace orvel
