// The kernels keep no state: every kernel runs on different models from
// several threads at once, and each result must equal, bit for bit, the one
// the same model gave when run alone. The decoders, which run their sweeps on
// teams of threads of their own, do so here on teams of 3 (forced, whatever
// the model's size) against their results on one thread. Built under
// ThreadSanitizer in its own build folder, a shared write is also reported as
// a race.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/arrays.h"
#include "core/threads.h"
#include "kernels/conditional/accumulateLossGradient.h"
#include "kernels/conditional/featureCounts.h"
#include "kernels/conditional/accumulatePseudoLoss.h"
#include "kernels/conditional/featurePotentials.h"
#include "kernels/conditional/pseudoObjective.h"
#include "kernels/graph/buildIncidence.h"
#include "kernels/graph/labelingLogPotential.h"
#include "kernels/graph/reduceObserved.h"
#include "kernels/messages/loopyMaxProduct.h"
#include "kernels/messages/loopySumProduct.h"
#include "kernels/messages/treeReweightedSumProduct.h"
#include "kernels/messages/treeReweightedMaxProduct.h"
#include "kernels/energy/loopyMinSum.h"
#include "kernels/energy/treeReweightedMinSum.h"
#ifdef ORVEL_HAVE_MINCUT
#include "kernels/mincut/minCutGraph.h"
#include "kernels/moves/alphaExpansion.h"
#include "kernels/moves/expandShrinkLoop.h"
#endif
#include "kernels/moves/buildExpandMove.h"
#include "kernels/moves/buildExpandShrinkMove.h"
#include "kernels/moves/foldEdgeEnergies.h"
#include "kernels/moves/detail/energyCache.h"
#include "models.h"

namespace {

using orvel::fuzz::Arg;
using I32 = std::vector<std::int32_t>;
using F64 = std::vector<double>;

// Arg holds its elements as doubles whatever their class, so the range constructor narrows each
// one to int32 here.
I32 ints(const Arg& a) { return I32(a.values.begin(), a.values.end()); }
F64 reals(const Arg& a) { return a.values; }
// A dimension past the end of dims reads as 1, as for an array whose trailing dimensions of 1 are
// dropped: with dims {3, 3}, dim(a, 2) is 1, so a lone edge table still counts as one.
std::int32_t dim(const Arg& a, std::size_t k) {
  return k < a.dims.size() ? static_cast<std::int32_t>(a.dims[k]) : 1;
}
// Needs an argument with at least one element: values[0] is read unchecked.
std::int32_t first(const Arg& a) { return static_cast<std::int32_t>(a.values[0]); }
// The empty case is taken apart because max_element would return end(), which must not be
// dereferenced.
std::int32_t largest(const I32& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Everything a kernel wrote, as bytes: a run must repeat its own bytes.
struct Result {
  std::vector<unsigned char> bytes;
  template <class T>
  void add(const std::vector<T>& v) {
    // Bytes are compared rather than doubles, so 0.0 and -0.0 count as different, and a NaN equals
    // another only with the same payload.
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    bytes.insert(bytes.end(), p, p + v.size() * sizeof(T));
  }
};

// The comma fold appends the vectors in argument order. Their lengths are not stored, so only
// results of the same runner on the same arguments can be compared.
template <class... T>
Result bytesOf(const std::vector<T>&... v) {
  Result r;
  (r.add(v), ...);
  return r;
}

// Value-initialised, so elements a kernel leaves unwritten are equal from run to run instead of
// random. At least one element is made, which keeps data() pointing at real storage for a model
// with no edges or no free nodes.
template <class T>
std::vector<T> zeros(orvel::Index n) {
  return std::vector<T>(static_cast<std::size_t>(std::max<orvel::Index>(n, 1)));
}

using Args = std::vector<Arg>;
using orvel::Index;

// Runs of a threaded kernel whose result depended on its own thread count.
std::atomic<int> threadCountMismatches{0};

// The message-passing decoders' first seven arguments (nodePot, edgePot,
// edgeEnds, nStates, V, E, maxIter) and the outputs and scratch all four share.
struct Decoder {
  // Members are initialised in the order declared here, not in that of the initialiser list: V and
  // nNodes must stand before degree, and nNodes, maxState and nEdges before the buffers sized from
  // them.
  F64 nodePot, edgePot;
  I32 ends, nStates, V, E;
  std::int32_t nNodes, maxState, nEdges, maxIter;
  Index degree;
  // The messages take maxState values for each of two per edge: 4 states and 10 edges give 80
  // doubles in each buffer.
  F64 nodeBel, belief, oldMessages, messages, nodeProd;

  // Takes everything by copy, so a decoder can write where it likes without touching the argument
  // list, which is used again for the second run. The sizes come from the array shapes: nodes and
  // states from nodePot, edges from edgeEnds.
  explicit Decoder(const Args& a)
      : nodePot(reals(a[0])), edgePot(reals(a[1])), ends(ints(a[2])), nStates(ints(a[3])),
        V(ints(a[4])), E(ints(a[5])), nNodes(dim(a[0], 0)), maxState(dim(a[0], 1)),
        nEdges(dim(a[2], 0)), maxIter(first(a[6])),
        degree(orvel::longestGroup(V.data(), nNodes)),
        nodeBel(zeros<double>(Index{nNodes} * maxState)),
        belief(zeros<double>(Index{maxState} * nNodes)),
        oldMessages(zeros<double>(Index{maxState} * 2 * nEdges)),
        messages(zeros<double>(Index{maxState} * 2 * nEdges)), nodeProd(zeros<double>(maxState)) {}
};

// One runner per plug-in: its kernel on a valid argument list of the fuzzer's
// generator (models.cpp), with its own outputs and scratch, as the gateway
// would, giving the outputs to compare.

Result buildIncidence(const Args& a, orvel::ThreadUse) {
  const I32 ends = ints(a[0]);
  const std::int32_t nEdges = dim(a[0], 0), nNodes = first(a[1]);
  // V has one entry more than there are nodes and E two entries per edge. count is scratch and is
  // left out of the result.
  auto V = zeros<std::int32_t>(Index{nNodes} + 1), E = zeros<std::int32_t>(2 * Index{nEdges}),
       count = zeros<std::int32_t>(nNodes);
  orvel::buildIncidence(ends.data(), nEdges, nNodes, V.data(), E.data(), count.data());
  return bytesOf(V, E);
}

Result scoreLabeling(const Args& a, orvel::ThreadUse) {
  const I32 y = ints(a[0]), ends = ints(a[3]);
  const F64 nodePot = reals(a[1]), edgePot = reals(a[2]);
  // Parentheses make this one element of value 0, the place for the single output.
  F64 logPot(1);
  orvel::labelingLogPotential(y.data(), nodePot.data(), edgePot.data(), ends.data(),
                              dim(a[1], 0), dim(a[1], 1), dim(a[3], 0), logPot.data());
  return bytesOf(logPot);
}

Result reduceObserved(const Args& a, orvel::ThreadUse) {
  const F64 nodePot = reals(a[0]), edgePot = reals(a[1]);
  const I32 nStates = ints(a[2]), ends = ints(a[3]), V = ints(a[4]), E = ints(a[5]),
            clamped = ints(a[6]);
  const std::int32_t nNodes = dim(a[0], 0), maxState = dim(a[0], 1), nEdges = dim(a[3], 0);
  // The counts have to come first: they size the outputs of reduceClamped and are passed on to it.
  const orvel::FreeCounts c = orvel::countFree(clamped.data(), ends.data(), nNodes, nEdges);
  auto nodeOut = zeros<double>(Index{c.nFree} * maxState);
  auto edgeOut = zeros<double>(Index{maxState} * maxState * c.nFreeEdges);
  // newNode and newEdge have one entry per node and edge of the full model, while the other
  // outputs are sized by what stays free. With nothing free, these are one zero each, the same in
  // both runs.
  auto newNode = zeros<std::int32_t>(nNodes), nStatesOut = zeros<std::int32_t>(c.nFree),
       endsOut = zeros<std::int32_t>(2 * Index{c.nFreeEdges}), newEdge = zeros<std::int32_t>(nEdges);
  orvel::reduceClamped(nodePot.data(), edgePot.data(), nStates.data(), ends.data(), V.data(),
                       E.data(), clamped.data(), nNodes, maxState, nEdges, c.nFree,
                       c.nFreeEdges, nodeOut.data(), newNode.data(), nStatesOut.data(),
                       edgeOut.data(), endsOut.data(), newEdge.data());
  return bytesOf(nodeOut, newNode, nStatesOut, edgeOut, endsOut, newEdge);
}

Result maxMargLoopy(const Args& a, orvel::ThreadUse team) {
  // A fresh Decoder for each run gives each its own messages and scratch, so simultaneous runs
  // have no buffer in common.
  Decoder d(a);
  orvel::loopyMaxProduct(d.nodePot.data(), d.edgePot.data(), d.ends.data(), d.nStates.data(),
                         d.V.data(), d.E.data(), d.nNodes, d.maxState, d.nEdges, d.maxIter,
                         d.nodeBel.data(), d.belief.data(), d.oldMessages.data(),
                         d.messages.data(), d.nodeProd.data(), {}, team);
  // Only the beliefs are compared; the messages and the other buffers count as scratch.
  return bytesOf(d.nodeBel);
}

Result maxMargTreeWeighted(const Args& a, orvel::ThreadUse team) {
  Decoder d(a);
  const F64 weights = reals(a[7]);
  // The scratch grows with the longest group in V: with 3 states and a degree of 5 it is (4 + 5) *
  // 3 = 27 doubles, and columns has 5 entries.
  auto work = zeros<double>((4 + d.degree) * d.maxState);
  auto columns = zeros<Index>(d.degree);
  orvel::treeReweightedMaxProduct(d.nodePot.data(), d.edgePot.data(), d.ends.data(),
                                  d.nStates.data(), d.V.data(), d.E.data(), weights.data(),
                                  d.nNodes, d.maxState, d.nEdges, d.maxIter, d.nodeBel.data(),
                                  d.belief.data(), d.oldMessages.data(), d.messages.data(),
                                  d.nodeProd.data(), work.data(), columns.data(), {}, team);
  return bytesOf(d.nodeBel);
}

// Both sum-product decoders; the tree-reweighted one takes the edge weights
// before the optional damping factor.
template <bool weighted>
Result marginals(const Args& a, orvel::ThreadUse team) {
  Decoder d(a);
  const F64 weights = weighted ? reals(a[7]) : F64{};
  // The weights shift the optional factor by one place. A weighted list of 8 arguments has no
  // a[8], so damping is 0; with 9 arguments it is a[8]. The unweighted list has it at a[7].
  const std::size_t dampingAt = weighted ? 8 : 7;
  const double damping = a.size() > dampingAt ? a[dampingAt].values[0] : 0;
  auto edgeBel = zeros<double>(Index{d.maxState} * d.maxState * d.nEdges), logZ = zeros<double>(1),
       work = zeros<double>((2 + d.degree) * d.maxState);
  auto columns = zeros<Index>(d.degree);
  // A plain if, so both calls are compiled in both instantiations. That is why weights exists,
  // empty, in the unweighted one too.
  if (weighted)
    orvel::treeReweightedSumProduct(
        d.nodePot.data(), d.edgePot.data(), d.ends.data(), d.nStates.data(), d.V.data(),
        d.E.data(), weights.data(), d.nNodes, d.maxState, d.nEdges, d.maxIter, d.nodeBel.data(),
        edgeBel.data(), logZ.data(), d.belief.data(), d.oldMessages.data(), d.messages.data(),
        d.nodeProd.data(), work.data(), columns.data(), {}, team, damping);
  else
    orvel::loopySumProduct(d.nodePot.data(), d.edgePot.data(), d.ends.data(), d.nStates.data(),
                           d.V.data(), d.E.data(), d.nNodes, d.maxState, d.nEdges, d.maxIter,
                           d.nodeBel.data(), edgeBel.data(), logZ.data(), d.belief.data(),
                           d.oldMessages.data(), d.messages.data(), d.nodeProd.data(),
                           work.data(), {}, team, damping);
  return bytesOf(d.nodeBel, edgeBel, logZ);
}

Result featurePots(const Args& a, orvel::ThreadUse) {
  const F64 params = reals(a[0]), nodeF = reals(a[1]), edgeF = reals(a[2]);
  const I32 nodeMap = ints(a[3]), edgeMap = ints(a[4]), nStates = ints(a[5]), ends = ints(a[6]);
  // No argument gives maxState directly. It is the largest entry of nStates, and both potential
  // arrays are sized by it, so nodes with fewer states leave part of their space unused.
  const std::int32_t nNodes = dim(a[3], 0), nEdges = dim(a[6], 0), maxState = largest(nStates);
  auto nodePot = zeros<double>(Index{nNodes} * maxState),
       edgePot = zeros<double>(Index{maxState} * maxState * nEdges);
  // The instance number in the last argument counts from 1 and the kernel's from 0, hence the
  // subtraction.
  orvel::featurePotentials(params.data(), nodeF.data(), edgeF.data(), nodeMap.data(),
                           edgeMap.data(), nStates.data(), ends.data(), nNodes, nEdges, maxState,
                           dim(a[1], 0), dim(a[1], 1), dim(a[2], 1), first(a[7]) - 1,
                           nodePot.data(), edgePot.data());
  return bytesOf(nodePot, edgePot);
}

Result lossGrad(const Args& a, orvel::ThreadUse) {
  // The gradient is both input and output. The kernel works on this copy, so the sequential and
  // the threaded run start from the same values.
  F64 grad = reals(a[0]);
  const F64 nodeBel = reals(a[2]), edgeBel = reals(a[3]), nodeF = reals(a[8]), edgeF = reals(a[9]);
  const I32 ends = ints(a[4]), nStates = ints(a[5]), nodeMap = ints(a[6]), edgeMap = ints(a[7]),
            Y = ints(a[10]);
  orvel::accumulateLossGradient(grad.data(), nodeBel.data(), edgeBel.data(), ends.data(),
                                nStates.data(), nodeMap.data(), edgeMap.data(), nodeF.data(),
                                edgeF.data(), Y.data(), dim(a[2], 0), dim(a[4], 0),
                                largest(nStates), dim(a[10], 0), dim(a[8], 1), dim(a[9], 1),
                                first(a[1]) - 1);
  return bytesOf(grad);
}

Result featureCounts(const Args& a, orvel::ThreadUse) {
  F64 counts = reals(a[0]);
  const F64 nodeF = reals(a[7]), edgeF = reals(a[8]);
  const I32 y = ints(a[2]), ends = ints(a[3]), nStates = ints(a[4]), nodeMap = ints(a[5]),
            edgeMap = ints(a[6]);
  // The node count is the number of elements of y, so its shape, row or column, does not matter.
  orvel::accumulateFeatureCounts(counts.data(), y.data(), ends.data(), nodeMap.data(),
                                 edgeMap.data(), nodeF.data(), edgeF.data(),
                                 static_cast<std::int32_t>(a[2].values.size()), dim(a[3], 0),
                                 largest(nStates), dim(a[7], 0), dim(a[7], 1), dim(a[8], 1),
                                 first(a[1]) - 1);
  return bytesOf(counts);
}

Result pseudoLoss(const Args& a, orvel::ThreadUse) {
  // Loss and gradient both start from the values in the argument list and are updated in these
  // copies. condDist below is scratch for one node's states and is not compared.
  F64 loss = reals(a[0]), grad = reals(a[1]);
  const F64 nodePot = reals(a[3]), edgePot = reals(a[4]), nodeF = reals(a[11]),
            edgeF = reals(a[12]);
  const I32 ends = ints(a[5]), V = ints(a[6]), E = ints(a[7]), nStates = ints(a[8]),
            nodeMap = ints(a[9]), edgeMap = ints(a[10]), Y = ints(a[13]);
  const std::int32_t maxState = largest(nStates);
  auto condDist = zeros<double>(maxState);
  orvel::accumulatePseudoLoss(loss.data(), grad.data(), nodePot.data(), edgePot.data(),
                              ends.data(), V.data(), E.data(), nStates.data(), nodeMap.data(),
                              edgeMap.data(), nodeF.data(), edgeF.data(), Y.data(),
                              dim(a[3], 0), dim(a[5], 0), maxState, dim(a[11], 0), dim(a[11], 1),
                              dim(a[12], 1), first(a[2]) - 1, condDist.data());
  return bytesOf(loss, grad);
}

// Threads inside the call as well: 1 and 3 of them must give the same bits.
Result pseudoObjective(const Args& a, orvel::ThreadUse) {
  // The team passed in is ignored: this runner picks its own thread counts, in the sequential pass
  // as well as alongside the other jobs.
  const F64 params = reals(a[0]), nodeF = reals(a[1]), edgeF = reals(a[2]);
  const I32 nodeMap = ints(a[3]), edgeMap = ints(a[4]), nStates = ints(a[5]), ends = ints(a[6]),
            V = ints(a[7]), E = ints(a[8]), Y = ints(a[9]), list = ints(a[10]);
  const Index nParams = static_cast<Index>(params.size()), nList = static_cast<Index>(list.size());
  const std::int32_t maxState = largest(nStates);
  // Slot 0 holds the bytes of the one-thread run, slot 1 those of the three-thread run.
  Result byCount[2];
  // Polled, never true: the same bits as with no cancel.
  const orvel::Cancel polled{[](void*) { return false; }, nullptr};
  for (const int nThreads : {1, 3}) {
    // The number of slots depends on the thread count and the scratch size on the number of slots,
    // so both are worked out anew in each round.
    const Index nSlots = orvel::pseudoObjectiveSlots(nList, nParams, nThreads);
    auto scratch = zeros<double>(
        orvel::pseudoObjectiveScratch(nParams, maxState, dim(a[1], 1), dim(a[2], 1), nSlots));
    F64 loss(1);
    auto grad = zeros<double>(nParams);
    orvel::pseudoObjective(params.data(), nParams, nodeF.data(), edgeF.data(), nodeMap.data(),
                           edgeMap.data(), nStates.data(), ends.data(), V.data(), E.data(),
                           Y.data(), list.data(), nList, dim(a[3], 0), dim(a[6], 0), maxState,
                           dim(a[1], 0), dim(a[1], 1), dim(a[2], 1), nThreads, nSlots,
                           loss.data(), grad.data(), scratch.data(), polled);
    // The outputs must be saved before the second call, which writes into the same loss, grad and
    // scratch and may stop halfway.
    byCount[nThreads == 1 ? 0 : 1].add(loss), byCount[nThreads == 1 ? 0 : 1].add(grad);
    // A stop raised by the caller's thread at its second poll ends every
    // thread's work (the outputs are then of no use).
    int polls = 0;
    // The callback is true at the second poll alone: the counter goes 1, 2, 3 and only 2 matches.
    // The counter is a plain int, so it relies on a single thread doing the polling.
    bool cancelled = false;
    orvel::pseudoObjective(params.data(), nParams, nodeF.data(), edgeF.data(), nodeMap.data(),
                           edgeMap.data(), nStates.data(), ends.data(), V.data(), E.data(),
                           Y.data(), list.data(), nList, dim(a[3], 0), dim(a[6], 0), maxState,
                           dim(a[1], 0), dim(a[1], 1), dim(a[2], 1), nThreads, nSlots,
                           loss.data(), grad.data(), scratch.data(),
                           {[](void* c) { return ++*static_cast<int*>(c) == 2; }, &polls},
                           &cancelled);
  }
  // Counted instead of returned, as the caller only compares this run with its twin. The job runs
  // in both passes, so one bad model can add 2.
  if (byCount[0].bytes != byCount[1].bytes) ++threadCountMismatches;
  return byCount[1];
}

Result expand(const Args& a, orvel::ThreadUse) {
  const F64 nodePot = reals(a[0]), edgePot = reals(a[1]);
  const I32 ends = ints(a[2]), y = ints(a[4]), swap = ints(a[5]);
  const std::int32_t nNodes = dim(a[0], 0), nEdges = dim(a[2], 0);
  // Two values per node and four per edge, the choices of a two-way move: 10 nodes and 12 edges
  // give 20 and 48 doubles.
  auto moveNode = zeros<double>(2 * Index{nNodes}), moveEdge = zeros<double>(4 * Index{nEdges});
  orvel::buildExpandMove(nodePot.data(), nNodes, dim(a[0], 1), edgePot.data(), ends.data(),
                         nEdges, first(a[3]), y.data(), swap.data(), moveNode.data(),
                         moveEdge.data());
  return bytesOf(moveNode, moveEdge);
}

Result expandShrink(const Args& a, orvel::ThreadUse) {
  const I32 y = ints(a[0]), ends = ints(a[5]);
  const F64 nodePot = reals(a[3]), edgePot = reals(a[4]);
  // The move arrays are passed in by the caller of the plug-in, so the kernel gets copies of them;
  // an entry it leaves alone keeps the argument's value and is compared as such.
  F64 moveNode = reals(a[6]), moveEdge = reals(a[7]);
  orvel::buildExpandShrinkMove(y.data(), first(a[1]), first(a[2]), nodePot.data(), dim(a[3], 0),
                               dim(a[3], 1), edgePot.data(), ends.data(), dim(a[5], 0),
                               moveNode.data(), moveEdge.data());
  return bytesOf(moveNode, moveEdge);
}

Result energies(const Args& a, orvel::ThreadUse) {
  F64 p = reals(a[0]);
  // The cache belongs to this run. Values go through it in array order, so whatever it remembers
  // builds up in the same way in both passes.
  orvel::detail::EnergyCache energy;
  for (double& v : p) v = energy(v);
  return bytesOf(p);
}

Result cutWeights(const Args& a, orvel::ThreadUse) {
  // The edge energies are folded into the node energies in place, so this copy is both input and
  // output.
  F64 nodeEnergy = reals(a[0]);
  const F64 edgeEnergy = reals(a[1]);
  const I32 ends = ints(a[2]);
  orvel::foldEdgeEnergies(nodeEnergy.data(), dim(a[0], 0), edgeEnergy.data(), ends.data(),
                          dim(a[2], 0));
  return bytesOf(nodeEnergy);
}

// Both energy decoders; a team of more than one thread is also checked
// against teams of other sizes, which must give the same bits.
template <bool loopy>
Result minSum(const Args& a, orvel::ThreadUse team) {
  const F64 nodeEnergy = reals(a[0]), tables = reals(a[1]), weight = reals(a[3]);
  const I32 which = ints(a[2]), ends = ints(a[4]), nStates = ints(a[5]), V = ints(a[6]),
            E = ints(a[7]);
  // The model holds bare pointers into the vectors above, which must therefore outlive every call
  // of decode. The third dimension of the tables is their number.
  const orvel::CompactModel m{nodeEnergy.data(), tables.data(), which.data(), weight.data(),
                              ends.data(), nStates.data(), V.data(), E.data(),
                              dim(a[0], 0), dim(a[0], 1), dim(a[4], 0), dim(a[1], 2)};
  // Makes all its outputs and scratch on each call, so decoding again with another team starts
  // from the same state and shares only the read-only model.
  const auto decode = [&](orvel::ThreadUse threads) {
    const Index maxState = m.maxState;
    auto messages = zeros<double>(maxState * 2 * m.nEdges),
         work = zeros<double>(orvel::minSumWorkSize(maxState));
    auto labels = zeros<std::int32_t>(m.nNodes), y = zeros<std::int32_t>(m.nNodes);
    // Two values per sweep. The limit may be any int32, so a negative one is raised to 0 before it
    // becomes a size: a limit of 5 gives 10 entries, and -3 gives the minimum of one.
    auto trace = zeros<double>(2 * Index{std::max(first(a[8]), 0)});
    // Converts bytes to doubles with room to spare: 20 bytes give 20 / 8 + 1 = 3 doubles, or 24
    // bytes. Using doubles also aligns the storage for them.
    auto shapes = zeros<double>(orvel::minSumShapeBytes(m.nTables) / 8 + 1);
    const orvel::MinSumScratch z{messages.data(), work.data(), labels.data(), shapes.data()};
    // The conditional picks between function pointers, so both decoders must keep the same
    // signature.
    const auto kernel = loopy ? orvel::loopyMinSum : orvel::treeReweightedMinSum;
    const orvel::RunReport out =
        kernel(m, first(a[8]), a.size() > 9 ? a[9].values[0] : orvel::energyTolerance, {},
               y.data(), trace.data(), z, threads, {});
    // The sweep trace, bound and iteration count are compared too, so a run that reaches the same
    // labels by another path still counts as different.
    return bytesOf(y, trace, F64{out.energy, out.bound, static_cast<double>(out.iterations)});
  };
  const Result r = decode(team);
  // The teams of 2 and 8 are forced like the one of 3. The sequential pass compares nothing here,
  // and each team that disagrees adds one, so a run can add 2.
  if (team.count > 1)
    for (const int other : {2, 8})
      if (decode(orvel::ThreadUse{other, true}).bytes != r.bytes) ++threadCountMismatches;
  return r;
}

#ifdef ORVEL_HAVE_MINCUT
Result moveCut(const Args& a, orvel::ThreadUse) {
  const F64 weights = reals(a[0]), edgeEnergy = reals(a[1]);
  const I32 ends = ints(a[2]);
  const std::int32_t nNodes = dim(a[0], 0), nEdges = dim(a[2], 0);
  // Sized to at least one byte, as in zeros, so the kernel gets a real pointer even without nodes.
  std::vector<std::uint8_t> choice(static_cast<std::size_t>(std::max(nNodes, 1)));
  // Zeroed first, so a field the solver does not set still compares equal.
  orvel::MoveCutResult out{};
  // The graph is mutable working storage, so each run builds its own instead of sharing one
  // between threads.
  orvel::MinCutGraph cut(nNodes, nEdges, nullptr);
  cut.solve(weights.data(), edgeEnergy.data(), ends.data(), nNodes, nEdges, choice.data(), &out);
  return bytesOf(choice, F64{out.flow, out.delta, static_cast<double>(out.nDropped)});
}

// Both compiled move loops. Five arguments: potentials; seven: the compact
// model, in the energy decoders' order (argument 4 double) or the earlier one.
template <bool shrink>
Result moveLoop(const Args& a, orvel::ThreadUse) {
  // The number of arguments tells the two models apart: five are potentials, more are the compact
  // form.
  const bool compact = a.size() > 5;
  // In the earlier order the fourth argument is the int32 starting labelling, in the energy
  // decoders' order the double edge weights, so its class settles which one this is.
  const bool earlier = compact && a[3].cls == mxINT32_CLASS;
  // Where edgeEnds, y0, maxSweeps, edgeTable and edgeWeight stand.
  struct {
    // The initial positions serve both the potentials and the earlier compact order. With
    // potentials, table and weight point past the five arguments and must not be used.
    std::size_t ends, y0, sweeps, table, weight;
  } at{2, 3, 4, 5, 6};
  if (compact && !earlier) at = {4, 5, 6, 2, 3};
  const F64 nodeTable = reals(a[0]), edgeTables = reals(a[1]);
  const I32 ends = ints(a[at.ends]);
  // The starting labelling, copied because the loop improves it in place; it is also the first
  // output compared.
  I32 y = ints(a[at.y0]);
  const Arg& sweeps = a[at.sweeps];
  const I32 which = compact ? ints(a[at.table]) : I32{};
  const F64 weight = compact ? reals(a[at.weight]) : F64{};
  const std::int32_t nNodes = dim(a[0], 0), maxState = dim(a[0], 1), nEdges = dim(a[at.ends], 0);
  auto nodeEnergy = zeros<double>(Index{nNodes} * maxState),
       moveNode = zeros<double>(2 * Index{nNodes}), moveEdge = zeros<double>(4 * Index{nEdges}),
       tableEnergy = zeros<double>(orvel::sharedTableCapacity(maxState));
  auto labels = zeros<std::int32_t>(nNodes), edgeTable = zeros<std::int32_t>(nEdges);
  auto choice = zeros<std::uint8_t>(nNodes),
       exhausted = zeros<std::uint8_t>(Index{maxState} * maxState);
  // Only pointers are handed over, so the vectors above must stay alive and keep their size until
  // the loop returns.
  const orvel::MoveLoopScratch z{nodeEnergy.data(), edgeTable.data(), tableEnergy.data(),
                                 moveNode.data(),   moveEdge.data(),  labels.data(),
                                 choice.data(),     exhausted.data()};
  orvel::MoveTrace trace;
  orvel::RunReport out{};
  const orvel::MoveCuts cuts = orvel::minCutGraphs(nullptr);
  if (compact) {
    // nStates, V and E are null for the move loops, so a loop that came to read one of them would
    // need it supplied here.
    const orvel::CompactModel m{nodeTable.data(), edgeTables.data(), which.data(),
                                weight.data(),    ends.data(),       nullptr,
                                nullptr,          nullptr,           nNodes,
                                maxState,         nEdges,            dim(a[1], 2)};
    out = shrink ? orvel::expandShrinkLoop(m, y.data(), first(sweeps), {}, cuts, z, &trace)
                 : orvel::alphaExpansion(m, y.data(), first(sweeps), {}, cuts, z, &trace);
  } else {
    const orvel::PotentialModel m{nodeTable.data(), edgeTables.data(), ends.data(), nNodes,
                                  maxState, nEdges};
    out = shrink ? orvel::expandShrinkLoop(m, y.data(), first(sweeps), {}, cuts, z, &trace)
                 : orvel::alphaExpansion(m, y.data(), first(sweeps), {}, cuts, z, &trace);
  }
  // The recorded moves and sweeps are copied out as doubles, so the history of the run is compared
  // along with its labels.
  const F64 moves(trace.moves.data(), trace.moves.data() + trace.moves.size()),
      sweepEnergies(trace.sweeps.data(), trace.sweeps.data() + trace.sweeps.size());
  // The three flags are packed into one number with weights 1, 2 and 4, so each combination stays
  // distinct: notFinite with outOfMemory gives 6.
  return bytesOf(y, moves, sweepEnergies,
                 F64{out.energy,
                     static_cast<double>(out.cancelled + 2 * out.notFinite + 4 * out.outOfMemory),
                     static_cast<double>(out.iterations)});
}
#endif

// The table: every plug-in of the fuzzer's list has a row, a runner or the
// reason it has none (a plug-in without a row fails the test).
struct Row {
  const char* name;  // as in the fuzzer's list, after "Orvel_"
  Result (*run)(const Args&, orvel::ThreadUse);
  const char* noKernel = nullptr;  // why there is no runner
};

// Built once, on the first call, and never changed, so the Row pointers kept in the jobs stay
// valid for the whole program.
const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {"buildIncidence", buildIncidence},
      {"scoreLabeling", scoreLabeling},
      {"reduceObserved", reduceObserved},
      {"MaxMarg_Loopy", maxMargLoopy},
      {"MaxMarg_TreeWeighted", maxMargTreeWeighted},
      {"Marg_Loopy", marginals<false>},
      {"Marg_TreeWeighted", marginals<true>},
      {"Cond_featurePots", featurePots},
      {"Cond_LossGrad", lossGrad},
      {"Cond_FeatureCounts", featureCounts},
      {"Cond_PseudoLoss", pseudoLoss},
      {"Cond_PseudoObjective", pseudoObjective},
      {"Move_Expand", expand},
      {"Move_ExpandShrink", expandShrink},
      {"Move_CutWeights", cutWeights},
      {"energies", energies},
      {"MinSum_TreeWeighted", minSum<false>},
      {"MinSum_Loopy", minSum<true>},
#ifdef ORVEL_HAVE_MINCUT
      {"Move_Cut", moveCut},
      {"Move_AlphaExpansion", moveLoop<false>},
      {"Move_ExpandShrinkLoop", moveLoop<true>},
#endif
      {"maxflow", nullptr, "the min-cut library's own graph"},
      {"bad_potential", nullptr, "a scan written in the gateway, which the fuzzer runs"},
  };
  return all;
}

// Compares contents, not addresses, and gives nullptr for an unknown name, which main reports as a
// missing row.
const Row* findRow(const std::string& name) {
  for (const Row& row : rows())
    if (name == row.name) return &row;
  return nullptr;
}

// One model for one kernel. After the sequential pass args is only read, and together is written
// by the single thread that owns the job, so no lock is needed.
struct Job {
  const Row* row;
  std::vector<Arg> args;
  Result alone, together;
};

}  // namespace

int main(int argc, char** argv) {
  // The thread count must be at least 1: it is the latch's count and the step with which the
  // threads walk the jobs.
  const int nThreads = argc > 1 ? std::atoi(argv[1]) : 8;
  const int perKernel = argc > 2 ? std::atoi(argv[2]) : 48;
#ifdef ORVEL_LEFT_OUT
  // Commas at both ends make the search match whole names: ",Move_Cut," is not found in
  // ",Move_CutWeights,".
  const std::string leftOut = "," ORVEL_LEFT_OUT ",";  // switched off in this build
#else
  const std::string leftOut;
#endif
  std::vector<Job> jobs;
  int missing = 0;
  for (const auto& p : orvel::fuzz::plugins()) {
    // Appended piece by piece: "," + std::string temporaries trip a false
    // -Wrestrict of GCC 12 at -O3.
    std::string key = ",";
    key += p.name;
    key += ',';
    if (leftOut.find(key) != std::string::npos) continue;
    const Row* row = findRow(p.name);
    // Keeps going after a missing row, so one run lists all of them; the count makes the test fail
    // at the end.
    if (row == nullptr) {
      std::printf("Orvel_%s: no row in the table of threads.cpp\n", p.name);
      ++missing;
      continue;
    }
    if (row->run == nullptr) continue;  // no kernel of its own (row->noKernel)
    for (int k = 0; k < perKernel; ++k) {
      // Seeding with the model number and the plug-in's name makes each model independent of the
      // table's order, and gives different plug-ins different draws for the same k.
      std::seed_seq seq{std::uint64_t(k), std::hash<std::string>{}(p.name)};
      orvel::fuzz::Rng rng(seq);
      jobs.push_back({row, p.model(rng), {}, {}});
    }
  }
  // The reference results must be complete before any thread starts, with nothing else running.
  for (Job& j : jobs) j.alone = j.row->run(j.args, {});

  // Each thread takes every nThreads-th job, so all kernels run side by side;
  // the latch starts them together.
  std::latch start(nThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < nThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // With 8 threads, thread 3 takes jobs 3, 11, 19 and so on. The models of one kernel are
      // neighbours in the list, so several threads also run the same kernel at once. jobs must not
      // grow meanwhile.
      for (std::size_t k = static_cast<std::size_t>(t); k < jobs.size();
           k += static_cast<std::size_t>(nThreads))
        jobs[k].together = jobs[k].row->run(jobs[k].args, orvel::ThreadUse{3, true});
    });
  }
  // Joining also makes each thread's results visible here, so they can be read without further
  // synchronisation.
  for (auto& th : threads) th.join();

  int differ = 0;
  for (const Job& j : jobs) {
    if (j.alone.bytes != j.together.bytes) {
      // The increment sits in the condition so that every difference is counted while only the
      // first ten are printed.
      if (differ++ < 10)
        std::printf("Orvel_%s: a result computed alongside other threads differs from the one "
                    "computed alone\n", j.row->name);
    }
  }
  std::printf("%zu kernel runs on %d threads, %d differ from their sequential result\n",
              jobs.size(), nThreads, differ);
  if (threadCountMismatches != 0)
    std::printf("%d runs of Orvel_Cond_PseudoObjective or Orvel_MinSum_* gave other bits on "
                "other thread counts\n",
                threadCountMismatches.load());
  // Any of the three kinds of failure gives exit code 1.
  return differ == 0 && missing == 0 && threadCountMismatches == 0 ? 0 : 1;
}
