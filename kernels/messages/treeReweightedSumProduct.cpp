#include "kernels/messages/treeReweightedSumProduct.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/vectorMath.h"
#include "kernels/messages/detail/sumProduct.h"
#include "kernels/messages/detail/treeWeighting.h"

namespace orvel {
namespace {

namespace mp = orvel::messages;
using mp::Tables;

using mp::arrayStates;

// The most doubles (256 MB) the powered edge tables may take.
constexpr Index poweredLimit = Index{1} << 25;

// Tree-reweighted sum-product. As in the max-product form, a node's incoming
// messages stay fixed during its own turn, so each factor pow(message, w) is
// taken once per turn (weigh) and shared by all its outgoing messages; the
// divisor pow(message, 1 - w) is that factor itself when 1 - w equals w.
// factors: one column of S doubles per place of the longest group; divisor:
// S doubles.
struct TreeReweightedSumRule : mp::TreeWeighting {
  // pow(edgePot, 1 / w) of every edge, made once per call (the same values
  // the messages would form), or null: formed per message.
  const double* powered = nullptr;

  // Its powers: about as many as the max-product form's.
  static constexpr double relativeCost = 10;
  [[gnu::always_inline]] void message(const double* prod, const double* pot, Index S, Index sn,
                                      Index sr, bool toFirst, std::int32_t e,
                                      double* out) const noexcept {
    const double exponent = 1 / edgeWeights[e];
    const auto sum = [](double entry, double candidate) { return entry + candidate; };
    if (powered != nullptr) {
      mp::combine(prod, powered + S * S * e, S, sn, sr, toFirst, out, sum,
                  [](double p) { return p; });
      return;
    }
    if (S <= arrayStates) {
      double block[arrayStates * arrayStates];
      mp::poweredBlock(pot, exponent, S, sn, sr, toFirst, block);
      mp::combine(prod, block, S, sn, sr, toFirst, out, sum, [](double p) { return p; });
      return;
    }
    mp::combine(prod, pot, S, sn, sr, toFirst, out, sum,
                [exponent](double p) { return mp::weighted(p, exponent); });
  }
  [[gnu::always_inline]] double liftFactor(const double* v, Index sn) const noexcept {
    return mp::sumLiftFactor(v, sn);
  }
  TreeReweightedSumRule withScratch(double* work, Index maxState) const noexcept {
    return {TreeWeighting::withScratch(work, maxState), powered};
  }
};

}  // namespace

RunReport treeReweightedSumProduct(const PairwiseModel& model, const double* edgeWeights,
                                   std::int32_t maxIter, double damping, const Marginals& out,
                                   const MessageScratch& scratch, const Cancel& cancel,
                                   ThreadUse threads) noexcept {
  mp::LoopFree room;
  PairwiseModel g;
  if (!mp::sweepModel(model, room, g)) {
    RunReport report;
    report.outOfMemory = true;
    return report;
  }
  const Tables t{out.nodeBel, scratch.belief, scratch.oldMessages, scratch.messages,
                 scratch.nodeProd, scratch.columns};
  // The powered tables once, when they are not too large and there is
  // memory for them (else each message forms its own, with the same bits);
  // made, and first touched, on the call's threads, edge by edge as one
  // thread would.
  std::unique_ptr<double[]> powered;
  const Index maxState = model.maxState, nEdges = model.nEdges;
  const Index table = maxState * maxState;
  if (maxIter > 0 && table * nEdges <= poweredLimit) {
    powered.reset(new (std::nothrow) double[static_cast<std::size_t>(table * nEdges)]);
    if (powered != nullptr) {
      double* out = powered.get();
      mp::spread(threads, nEdges, table * nEdges, [&](Index from, Index to) {
        for (Index e = from; e < to; ++e) {
          // A self-loop's block is never read (the sweeps run without it).
          if (model.edgeEnds[e] == model.edgeEnds[e + nEdges])
            std::fill(out + table * e, out + table * (e + 1), 0.0);
          else
            powArray(model.edgePot + table * e, 1 / edgeWeights[e], out + table * e, table);
        }
      });
    }
  }
  // work: a damped rule's held message first, then the rule's own scratch.
  double* work = scratch.work;
  TreeReweightedSumRule rule =
      TreeReweightedSumRule{{edgeWeights, nullptr, nullptr}}.withScratch(work + maxState, maxState);
  rule.powered = powered.get();
  const RunReport report = mp::dampedSweeps(g, rule, damping, work, t, maxIter, cancel, threads);

  // The sweeps are done: work's first two columns hold the cavities of the ends.
  const auto weight = [edgeWeights](std::int32_t e) { return edgeWeights[e]; };
  if (!mp::edgeBeliefsAndLogZOnTeam(g, model, weight, scratch.messages, out.nodeBel, out.edgeBel,
                                    threads, *out.logZ))
    *out.logZ = mp::edgeBeliefsAndLogZ(g, model, weight, scratch.messages, out.nodeBel,
                                       out.edgeBel, work, work + maxState);
  return report;
}

RunReport treeReweightedSumProduct(const double* nodePot, const double* edgePot,
                                   const std::int32_t* edgeEnds, const std::int32_t* nStates,
                                   const std::int32_t* V, const std::int32_t* E,
                                   const double* edgeWeights, std::int32_t nNodes,
                                   std::int32_t maxState, std::int32_t nEdges,
                                   std::int32_t maxIter, double* nodeBel, double* edgeBel,
                                   double* logZ, double* belief, double* oldMessages,
                                   double* messages, double* nodeProd, double* work,
                                   Index* columns, const Cancel& cancel, ThreadUse threads,
                                   double damping) noexcept {
  return treeReweightedSumProduct(
      {nodePot, edgePot, edgeEnds, nStates, V, E, nNodes, maxState, nEdges}, edgeWeights, maxIter,
      damping, {nodeBel, edgeBel, logZ}, {belief, oldMessages, messages, nodeProd, work, columns},
      cancel, threads);
}

}  // namespace orvel
