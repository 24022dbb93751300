// [y, energy, nCuts] = bench_plain_expansion(nodePot, edgePot, edgeEnds, y0, maxSweeps)
// The plain C++ expansion loop the benchmark sets beside the shipped one: the
// same kernels (buildExpandMove, foldEdgeEnergies, MinCutGraph) and the same move
// sequence, but written the straightforward way: a fresh s-t graph and fresh
// move tables for every move, -log taken of every entry read. Bench only: it
// trusts its arguments (the benchmark passes a checked model).
#include <cmath>
#include <vector>

#include "kernels/mincut/minCutGraph.h"
#include "kernels/moves/buildExpandMove.h"
#include "kernels/moves/foldEdgeEnergies.h"
#include "mex/gateway.h"

namespace {
void graphError(const char* what) {
  mexErrMsgIdAndTxt("Orvel:bench_plain_expansion:outOfMemory", "the min-cut graph: %s", what);
}
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  namespace gw = orvel::mex;
  using orvel::Index;
  gw::Call call = gw::begin("bench_plain_expansion", nlhs, plhs, nrhs, prhs, 5, 3);
  gw::requireInt32(call, {2, 3, 4}, "edgeEnds, y0, maxSweeps must be int32");
  const std::int32_t n = gw::rows(call, 0, "nodePot"), K = gw::cols(call, 0, "nodePot");
  const std::int32_t nE = gw::rows(call, 2, "edgeEnds");
  const double* nodePot = gw::doubleData(call, 0);
  const double* edgePot = gw::doubleData(call, 1);
  const std::int32_t* ends = gw::int32Data(call, 2);
  const std::int32_t maxSweeps = gw::sweepLimit(call, 4, "maxSweeps");
  std::int32_t* y = gw::createInt32(call, 0, n, 1);
  for (Index i = 0; i < n; ++i) y[i] = gw::int32Data(call, 3)[i];

  std::vector<double> nodeEnergy(static_cast<std::size_t>(n) * K);
  for (std::size_t k = 0; k < nodeEnergy.size(); ++k) nodeEnergy[k] = -std::log(nodePot[k]);
  std::vector<std::int32_t> swap(n);
  for (Index i = 0; i < n; ++i) swap[i] = static_cast<std::int32_t>(i + 1);
  std::vector<char> exhausted(K, 0);
  double nCuts = 0;
  for (std::int32_t sweep = 0; sweep < maxSweeps; ++sweep) {
    for (std::int32_t s = 0; s < K; ++s) {
      if (exhausted[s]) continue;
      std::vector<double> mn(2 * static_cast<std::size_t>(n)), me(4 * static_cast<std::size_t>(nE));
      std::vector<std::uint8_t> choice(n);
      orvel::buildExpandMove(nodeEnergy.data(), n, K, edgePot, ends, nE, s, y, swap.data(),
                             mn.data(), me.data());
      for (double& p : me) p = -std::log(p);
      orvel::foldEdgeEnergies(mn.data(), n, me.data(), ends, nE);
      orvel::MinCutGraph cut(n, nE, graphError);
      orvel::MoveCutResult r;
      if (!cut.solve(mn.data(), me.data(), ends, n, nE, choice.data(), &r))
        gw::fail(call, "notFinite", "a move's weights are not finite");
      nCuts = nCuts + 1;
      bool changes = false;
      for (Index i = 0; i < n; ++i) changes = changes || (choice[i] == 1 && y[i] != s + 1);
      if (r.delta < 0 && changes) {
        for (Index i = 0; i < n; ++i)
          if (choice[i] == 1) y[i] = s + 1;
        for (char& x : exhausted) x = 0;
        exhausted[s] = r.nDropped == 0;
      } else {
        exhausted[s] = 1;
      }
    }
    bool all = true;
    for (char x : exhausted) all = all && x;
    if (all) break;
  }
  double nodeSum = 0, edgeSum = 0;
  for (Index i = 0; i < n; ++i) nodeSum += nodeEnergy[i + Index{n} * (y[i] - 1)];
  for (Index e = 0; e < nE; ++e)
    edgeSum += -std::log(edgePot[(y[ends[e] - 1] - 1) + Index{K} * ((y[ends[e + nE] - 1] - 1) +
                                                                   Index{K} * e)]);
  *gw::createDouble(call, 1, 1, 1) = nodeSum + edgeSum;
  *gw::createDouble(call, 2, 1, 1) = nCuts;
  gw::finish(call);
}
