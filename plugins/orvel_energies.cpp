// orvel_energies(p) turns the potentials p into energies -log(p) in place;
// energy = orvel_energies(p) returns them in a copy and leaves p untouched.
// The move loops convert each move's own tables, which they alone hold, so
// the in-place form makes no array. Model tables hold few distinct values (a
// Potts table repeated per edge holds two), so each log is looked up in a
// small table of the values met so far in this call before it is taken
// (the move family's energy cache); the bits are those of the host's -log
// either way.
#include "kernels/moves/detail/energyCache.h"
#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { ioP, nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("energies", nlhs, plhs, nrhs, prhs, nArgs, 1);
  gw::requireRealDouble(call, ioP, "p");
  const orvel::Index n = gw::numel(call, ioP);
  double* p = gw::writableDouble(call, ioP, 0);
  orvel::detail::EnergyCache energy;
  for (orvel::Index k = 0; k < n; ++k) p[k] = energy(p[k]);
  gw::finish(call);
}
