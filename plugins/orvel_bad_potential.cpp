// k = orvel_bad_potential(p): the first 1-based entry of p that is not in
// (0, Inf), or 0. One pass that makes no array, so a model's tables are
// checked without making their energies.
#include <cmath>

#include "mex/gateway.h"

namespace {
namespace gw = orvel::mex;
enum Arg { inP, nArgs };
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gw::Call call = gw::begin("bad_potential", nlhs, plhs, nrhs, prhs, nArgs, 1);
  gw::requireRealDouble(call, inP, "p");
  const orvel::Index n = gw::numel(call, inP);
  const double* p = gw::doubleData(call, inP);
  orvel::Index bad = 0;
  for (orvel::Index k = 0; k < n; ++k)
    if (!(p[k] > 0 && p[k] < HUGE_VAL)) {
      bad = k + 1;
      break;
    }
  *gw::createDouble(call, 0, 1, 1) = static_cast<double>(bad);
  gw::finish(call);
}
