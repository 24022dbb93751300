// The long offline check of the vector exp and pow against the C library:
//   check_vector_math [nExp [nPow [threads]]]      (defaults 1e9, 1e9, 4)
// compares the vector paths with std::exp / std::pow bit for bit on nExp and
// nPow inputs from fixed seeds (uniform over the useful ranges, magnitudes
// spread over every exponent, raw bit patterns; pow with a new exponent every
// block), and looks for the derived tables, byte for byte, in the host's
// libm. Prints the counts; exits 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "core/vectorMath.h"
#include "tests/models/testModels.h"

namespace {

using orvel::Index;
namespace vm = orvel::vectorMath;
// Each kernel call gets up to 16384 inputs; this is also how long one pow exponent stays in use.
constexpr std::size_t kBlock = 1 << 14;

using orvel::testing::sameBits;

// One block of inputs: kind 0 uniform over [lo, hi], 1 magnitudes over
// [2^minExp, 2^maxExp) (positive only where asked), 2 raw bits.
void fill(std::mt19937_64& rng, std::vector<double>& x, double lo, double hi, int minExp, int maxExp,
          bool positive) {
  std::uniform_real_distribution<double> uniform(lo, hi), mantissa(1, 2);
  // The integer distribution includes both bounds, hence maxExp - 1: with maxExp = 11 the largest
  // exponent is 10, and a mantissa below 2 keeps the magnitude under 2048.
  std::uniform_int_distribution<int> exponent(minExp, maxExp - 1);
  // One draw settles the kind for the whole block: 0 to 4 uniform, 5 to 7 spread over the
  // exponents, 8 and 9 raw bits.
  const auto kind = rng() % 10;
  for (double& v : x) {
    if (kind < 5) {
      v = uniform(rng);
    } else if (kind < 8) {
      // Picking the exponent first gives tiny and huge magnitudes the same share; with minExp =
      // -1074 this reaches the subnormals.
      v = std::ldexp(mantissa(rng), exponent(rng));
      if (!positive && (rng() & 1)) v = -v;
    } else {
      // Raw bits ignore both the range and `positive`, so NaNs, infinities and negative numbers
      // reach pow as well.
      v = std::bit_cast<double>(rng());
    }
  }
}

// Picks one of four sources with equal chance: a short fixed list, [-10, 10), signed magnitudes
// from 2^-70 up to 2^71, or [0, 1).
double drawExponent(std::mt19937_64& rng) {
  static const double usual[] = {0.5016722408026756, 1 / 0.5016722408026756, 1.0 / 3, 3.0, 0.5, 2.0};
  switch (rng() % 4) {
    case 0: return usual[rng() % 6];
    case 1: return std::uniform_real_distribution<double>(-10, 10)(rng);
    case 2: return std::ldexp(std::uniform_real_distribution<double>(1, 2)(rng),
                              std::uniform_int_distribution<int>(-70, 70)(rng)) * ((rng() & 1) ? 1 : -1);
    default: return std::uniform_real_distribution<double>(0, 1)(rng);
  }
}

// One instance is shared by all the workers of a run, so the counters are atomic.
struct Counts {
  std::atomic<std::uint64_t> checked{0}, mismatched{0};
};

// %a prints doubles in hexadecimal, so a difference in the last bit shows and the input can be
// reproduced exactly.
void report(const char* what, double x, double y, double got, double want) {
  std::printf("%s mismatch: x = %a, y = %a: %a, want %a\n", what, x, y, got, want);
}

void checkExp(std::uint64_t seed, std::uint64_t n, Counts& counts) {
  std::mt19937_64 rng(seed);
  std::vector<double> x(kBlock), got(kBlock);
  for (std::uint64_t done = 0; done < n; done += kBlock) {
    // The last block may be short: n = 20000 gives 16384, then 3616. fill still draws a full
    // block, and only the first m entries are evaluated and compared.
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, n - done));
    // The uniform range runs past both ends of exp's finite results, which overflow above about
    // 709.8 and round to zero below about -745.1.
    fill(rng, x, -750, 750, -60, 11, false);
    vm::expArrayVector(x.data(), got.data(), static_cast<Index>(m));
    for (std::size_t k = 0; k < m; ++k) {
      const double want = std::exp(x[k]);
      // The counter moves only on a mismatch, since && stops first. It is shared between threads,
      // so the first ten mismatches of the whole run are printed and the rest only counted.
      if (!sameBits(got[k], want) && counts.mismatched++ < 10) report("exp", x[k], 0, got[k], want);
    }
    counts.checked += m;
  }
}

void checkPow(std::uint64_t seed, std::uint64_t n, Counts& counts) {
  std::mt19937_64 rng(seed);
  std::vector<double> x(kBlock), got(kBlock);
  for (std::uint64_t done = 0; done < n; done += kBlock) {
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, n - done));
    fill(rng, x, 0, 1, -1074, 1024, true);
    // powArrayVector takes a single y for the array, so the exponent can change only from block to
    // block.
    const double y = drawExponent(rng);
    vm::powArrayVector(x.data(), y, got.data(), static_cast<Index>(m));
    for (std::size_t k = 0; k < m; ++k) {
      const double want = std::pow(x[k], y);
      if (!sameBits(got[k], want) && counts.mismatched++ < 10) report("pow", x[k], y, got[k], want);
    }
    counts.checked += m;
  }
}

// Splits n inputs over nThreads workers, each with its own generator seeded seed + t, so the
// inputs depend on the thread count too.
template <typename Check>
void run(const char* what, Check check, std::uint64_t n, unsigned nThreads, std::uint64_t seed,
         Counts& counts) {
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < nThreads; ++t) {
    // The first n % nThreads workers take one input more: 10 inputs on 4 threads become 3, 3, 2,
    // 2.
    const std::uint64_t share = n / nThreads + (t < n % nThreads ? 1 : 0);
    // std::thread copies its arguments, and Counts holds atomics that cannot be copied, so it goes
    // by reference.
    workers.emplace_back(check, seed + t, share, std::ref(counts));
  }
  // The totals are final only after every join, and the workers must not outlive the caller's
  // Counts.
  for (auto& w : workers) w.join();
  std::printf("%s: %llu inputs, %llu mismatches\n", what,
              static_cast<unsigned long long>(counts.checked.load()),
              static_cast<unsigned long long>(counts.mismatched.load()));
}

// Whether `bytes` occurs in the file at `path`.
bool fileHolds(const char* path, const std::vector<unsigned char>& bytes) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as empty, so a non-empty table is then reported as not
  // found.
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), {});
  return std::search(data.begin(), data.end(), bytes.begin(), bytes.end()) != data.end();
}

template <typename T>
void append(std::vector<unsigned char>& bytes, T v) {
  unsigned char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  bytes.insert(bytes.end(), b, b + sizeof v);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t nExp = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000'000;
  const std::uint64_t nPow = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000'000;
  const unsigned nThreads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 4;
  if (!vm::cpuHasVectorUnits()) {
    std::printf("this CPU has no AVX2 and FMA: nothing to check\n");
    return 1;
  }
  // Printed for information: the checks below call the vector functions directly, whichever path
  // was chosen at load.
  std::printf("load-time paths: exp %s, pow %s\n",
              vm::expPath() == vm::Path::vector ? "vector" : "scalar",
              vm::powPath() == vm::Path::vector ? "vector" : "scalar");
  const vm::Tables& t = vm::tables();
  std::vector<unsigned char> expTable, logTable;
  // The rows are laid end to end in index order, because the search needs each table as one
  // contiguous run of bytes.
  for (int i = 0; i < 128; ++i) {
    for (const std::uint64_t word : t.exp[i]) append(expTable, word);
    for (const double word : t.log[i]) append(logTable, word);
  }
  const char* libm = "/lib/x86_64-linux-gnu/libm.so.6";
  // Neither table search affects the exit code; only mismatches do.
  std::printf("derived exp table found in %s: %s\n", libm, fileHolds(libm, expTable) ? "yes" : "no");
  std::printf("derived log table found in %s: %s\n", libm, fileHolds(libm, logTable) ? "yes" : "no");
  Counts expCounts, powCounts;
  run("exp", checkExp, nExp, nThreads, 1000, expCounts);
  run("pow", checkPow, nPow, nThreads, 2000, powCounts);
  return expCounts.mismatched == 0 && powCounts.mismatched == 0 ? 0 : 1;
}
