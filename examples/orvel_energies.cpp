// orvel_energies(p) turns the potentials p into energies -log(p) in place;
// energy = orvel_energies(p) returns them in a copy and leaves p untouched.
// The move loops convert each move's own tables, which they alone hold, so
// the in-place form makes no array. Model tables hold few distinct values (a
// Potts table repeated per edge holds two), so each log is looked up in a
// small table of the values met so far in this call before it is taken; the
// bits are those of the host's -log either way.
#include <cmath>
#include <cstring>

#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { ioP, nArgs };

constexpr int cacheBits = 8;

inline unsigned slot(std::uint64_t bits) {
  bits ^= bits >> 29;
  bits *= 0xbf58476d1ce4e5b9ULL;
  return static_cast<unsigned>(bits >> (64 - cacheBits));
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("energies", nlhs, plhs, nrhs, prhs, nArgs, 1);
  gw::requireRealDouble(call, ioP, "p");
  const orvel::Index n = gw::numel(call, ioP);
  double* p = gw::writableDouble(call, ioP, 0);

  // Keys start as the bits of NaN, which never compare equal to a key met
  // (NaN inputs are simply recomputed).
  const double nan = NAN;
  std::uint64_t empty;
  std::memcpy(&empty, &nan, sizeof empty);
  std::uint64_t keys[1 << cacheBits];
  double values[1 << cacheBits];
  for (auto& key : keys) key = empty;
  for (orvel::Index k = 0; k < n; ++k) {
    std::uint64_t bits;
    std::memcpy(&bits, &p[k], sizeof bits);
    const unsigned at = slot(bits);
    if (keys[at] != bits || bits == empty) {
      keys[at] = bits;
      values[at] = -std::log(p[k]);
    }
    p[k] = values[at];
  }
  gw::finish(call);
}
