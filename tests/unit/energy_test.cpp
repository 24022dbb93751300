/*
 * Tests the two min-sum decoders, the message rules beneath them and the checker of compact
 * models, on models drawn from fixed seeds. A random model is decoded with freshly allocated
 * buffers, and its energy and bound are held against the least energy found by enumeration, or
 * against a second run that must give the same bytes. The message tests leave the decoders out and
 * compare the fast rules with the general one on single tables. Labels, node numbers and table
 * numbers are 1-based inside the models, while the tests' own loops count from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "kernels/energy/compactModel.h"
#include "kernels/energy/detail/edgeMessage.h"
#include "kernels/energy/detail/minSumPasses.h"
#include "kernels/energy/loopyMinSum.h"
#include "kernels/energy/treeReweightedMinSum.h"
#include "kernels/graph/buildIncidence.h"
#include "tests/models/compactModels.h"

namespace orvel {
namespace {

using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;
// Marks a forbidden state in the node energies, and starts the running minima, since a minimum
// with it returns the other value.
constexpr double inf = std::numeric_limits<double>::infinity();

// A compact model held in vectors.
using Energy = testing::CompactModelData;

// grid: columns of 7 nodes numbered column by column, the nodes past the last
// whole column without edges.
enum class Graph { chain, tree, loopy, grid };

// nNodes nodes of 1..maxState states; tables random, Potts or truncated (the
// kinds the decoders recognise), weights in [0, 2] with some 0; node energies
// integers or reals with a share of forbidden (+Inf) states.
Energy randomEnergy(std::uint32_t seed, Graph graph, std::int32_t nNodes, std::int32_t maxState,
                    double forbidden = 0.1) {
  // The whole model follows from this one generator, so the order of the draws matters: an added
  // or moved draw changes what comes after it for the same seed.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  Energy m;
  m.nNodes = nNodes;
  m.maxState = maxState;
  for (std::int32_t n = 0; n < nNodes; ++n)
    m.nStates.push_back(1 + static_cast<std::int32_t>(rng() % maxState));
  Ints first, second;
  // Linking each node to one earlier node gives a connected graph without cycles, with nNodes - 1
  // edges. A chain takes the node just before, the other graphs a random earlier one.
  for (std::int32_t n = 1; n < nNodes && graph != Graph::grid; ++n) {
    const std::int32_t parent = graph == Graph::chain ? n - 1 : static_cast<std::int32_t>(rng() % n);
    first.push_back(parent + 1), second.push_back(n + 1);
  }
  if (graph == Graph::grid) {
    // Integer division drops the incomplete column: 213 nodes give W = 30, and edges among the
    // first 210 nodes only.
    const std::int32_t H = 7, W = nNodes / H;
    for (std::int32_t n = 0; n < H * W; ++n) {
      // The last node of a column has no neighbour below it: for n = 6, n % H + 1 is 7, so node 7
      // is not joined to node 8, which starts the next column.
      if (n % H + 1 < H) first.push_back(n + 1), second.push_back(n + 2);
      if (n + H < H * W) first.push_back(n + 1), second.push_back(n + H + 1);
    }
  }
  if (graph == Graph::loopy) {
    // Up to nNodes extra edges on top of the tree close cycles. Draws with equal ends are dropped,
    // because the model check counts a self-loop as a fault; a pair drawn twice stays as parallel
    // edges.
    for (std::int32_t k = 0; k < nNodes; ++k) {
      const std::int32_t a = static_cast<std::int32_t>(rng() % nNodes);
      const std::int32_t b = static_cast<std::int32_t>(rng() % nNodes);
      if (a != b) first.push_back(a + 1), second.push_back(b + 1);
    }
  }
  // Some edges stored from the higher node to the lower.
  for (std::size_t e = 0; e < first.size(); ++e)
    if (rng() % 3 == 0) std::swap(first[e], second[e]);
  // Column-major, as buildIncidence takes it: edge e has its ends at e and e + nEdges.
  m.edgeEnds = first;
  m.edgeEnds.insert(m.edgeEnds.end(), second.begin(), second.end());
  const std::int32_t nEdges = static_cast<std::int32_t>(first.size());
  m.nTables = 5;
  const Index S = maxState;
  m.edgeTables.resize(static_cast<std::size_t>(S * S * m.nTables));
  for (Index a = 0; a < S; ++a)
    for (Index b = 0; b < S; ++b) {
      const Index d = a > b ? a - b : b - a;
      // Drawn anew for each ordered pair, so this table is in general not symmetric and the
      // direction an edge is stored in matters. Values are whole numbers from -2 to 6.
      m.edgeTables[a + S * b] = std::round(unit(rng) * 8 - 2);               // any table
      m.edgeTables[a + S * b + S * S] = d == 0 ? 0.0 : 1.5;                  // Potts
      m.edgeTables[a + S * b + 2 * S * S] = 0.75 * std::min<double>(d * d, 4);  // truncated
      // Wide enough for the distance transforms once maxState >= 9.
      m.edgeTables[a + S * b + 3 * S * S] = 0.5 * d;
      // The cap of 70 first bites at distance 9, where d * d is 81, so with fewer than 10 states
      // this profile is a plain quadratic.
      m.edgeTables[a + S * b + 4 * S * S] = 0.25 * std::min<double>(d * d, 70);
    }
  for (std::int32_t e = 0; e < nEdges; ++e) {
    m.edgeTable.push_back(1 + static_cast<std::int32_t>(rng() % 5));
    m.edgeWeight.push_back(rng() % 6 == 0 ? 0.0 : 2 * unit(rng));
  }
  m.nodeEnergy.resize(static_cast<std::size_t>(nNodes * S));
  for (auto& x : m.nodeEnergy) x = unit(rng) < forbidden ? inf : 10 * unit(rng) - 3;
  // Entries lie at n + nNodes * s, so the first nNodes are state 1 of every node. With these and
  // the tables finite, the labelling of all ones has a finite energy, and so has the minimum.
  for (std::int32_t n = 0; n < nNodes; ++n) m.nodeEnergy[n] = 1;  // state 1 always allowed
  // V takes one offset per node and a closing one, E two entries per edge, one for each end; count
  // is working space for the builder.
  m.V.assign(nNodes + 1, 0);
  m.E.assign(2 * nEdges, 0);
  Ints count(nNodes);
  buildIncidence(m.edgeEnds.data(), nEdges, nNodes, m.V.data(), m.E.data(), count.data());
  return m;
}

// The least energy over every labelling, by enumeration.
double leastEnergy(const Energy& m) {
  Ints y(m.nNodes, 1);
  double least = inf;
  const CompactModel c = m.view();
  // Counts through the labellings like an odometer whose node 0 turns fastest: a node at its last
  // state goes back to 1 and carries to the next. State counts 2 and 3 give (1,1), (2,1), (1,2),
  // (2,2), (1,3), (2,3); then the carry runs past the last node and the search ends. The work is
  // the product of the state counts, so callers must keep models small.
  while (true) {
    least = std::min(least, compactEnergy(c, y.data()));
    std::int32_t n = 0;
    while (n < m.nNodes && y[n] == m.nStates[n]) y[n++] = 1;
    if (n == m.nNodes) return least;
    ++y[n];
  }
}

// What one run hands back. trace holds two values per iteration: the energy at 2 * i, and at 2 * i
// + 1 a second value, which for the tree-reweighted decoder is the bound.
struct Decoded {
  RunReport result;
  Ints y;
  Reals trace;
};

// Runs one decoder on buffers of its own, so no messages or labels carry over from one run to the
// next.
Decoded decode(const Energy& m, bool reweighted, std::int32_t maxIter,
               double tolerance = energyTolerance, Cancel cancel = {},
               ThreadUse threads = {}, const MinSumProgress& progress = {}) {
  const Index S = m.maxState;
  // The extra element keeps a buffer non-empty when its count is zero, as the messages' is in a
  // model without edges.
  Reals messages(static_cast<std::size_t>(S * 2 * m.nEdges()) + 1), work(minSumWorkSize(S) + 1);
  Ints labels(m.nNodes + 1);
  std::vector<energy::TableShape> shapes(m.nTables + 1);
  const MinSumScratch z{messages.data(), work.data(), labels.data(), shapes.data()};
  Decoded run;
  // Labels start at 1, so a 0 still here after the run marks a node the decoder did not write.
  run.y.assign(m.nNodes, 0);
  // Without the max a negative limit would turn into a huge size. Rows past the last iteration run
  // stay 0 unless the decoder writes them, and the length does not depend on when a run stops.
  run.trace.assign(2 * std::max(maxIter, 0), 0);
  const auto f = reweighted ? treeReweightedMinSum : loopyMinSum;
  run.result =
      f(m.view(), maxIter, tolerance, cancel, run.y.data(), run.trace.data(), z, threads, progress);
  return run;
}

// Room for rounding when energies are compared: relative for large values, with the 1 keeping it
// above zero near 0. An energy of 99 allows 1e-7.
double slack(double x) { return 1e-9 * (1 + std::fabs(x)); }

TEST(EnergyDecoders, ExactOnTreesAndChains) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const Graph graph = seed % 2 ? Graph::chain : Graph::tree;
    // Two to seven nodes of at most 3 states, so the enumeration visits at most 3^7 = 2187
    // labellings.
    const Energy m = randomEnergy(seed, graph, 2 + static_cast<std::int32_t>(seed % 6), 3);
    const double least = leastEnergy(m);
    const Decoded trw = decode(m, true, 300);
    EXPECT_NEAR(trw.result.energy, least, slack(least)) << "seed " << seed;
    EXPECT_NEAR(trw.result.bound, least, slack(least)) << "seed " << seed;
    // Exact equality: the reported energy must be what compactEnergy gives for the returned
    // labelling, to the last bit.
    EXPECT_EQ(trw.result.energy, compactEnergy(m.view(), trw.y.data()));
    const Decoded bp = decode(m, false, 300);
    EXPECT_NEAR(bp.result.energy, least, slack(least)) << "seed " << seed;
    // The loopy decoder reports minus infinity in place of a bound, which holds for any model.
    EXPECT_EQ(bp.result.bound, -inf);
    // On a tree both stop rules end the run long before the limit; a
    // tolerance of 0 runs every iteration asked for, and more iterations
    // leave the exact answers where they are.
    EXPECT_LT(trw.result.iterations, 50) << "seed " << seed;
    EXPECT_LT(bp.result.iterations, 50) << "seed " << seed;
    EXPECT_TRUE(trw.result.converged && bp.result.converged) << "seed " << seed;
    for (const bool reweighted : {true, false}) {
      const Decoded all = decode(m, reweighted, 60, 0);
      EXPECT_EQ(all.result.iterations, 60) << "seed " << seed;
      EXPECT_FALSE(all.result.converged) << "seed " << seed;
      EXPECT_NEAR(all.result.energy, least, slack(least)) << "seed " << seed;
      if (reweighted) EXPECT_NEAR(all.result.bound, least, slack(least)) << "seed " << seed;
    }
    if (graph == Graph::chain) {
      // One forward and one backward pass are the exact dynamic programme.
      const Decoded once = decode(m, true, 1);
      // trace[1] is the second value of the first iteration, so the bound must have reached the
      // least energy already there.
      EXPECT_NEAR(once.trace[1], least, slack(least)) << "seed " << seed;
    }
  }
}

// States enough that the linear and quadratic tables take their transforms.
TEST(EnergyDecoders, TransformedTablesExactOnTreesBoundedOnLoops) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const Graph graph = seed % 3 == 0 ? Graph::loopy : seed % 3 == 1 ? Graph::chain : Graph::tree;
    // Ten states reach distance 9, and four or five nodes keep the enumeration to at most 10^5
    // labellings.
    const Energy m = randomEnergy(300 + seed, graph, 4 + static_cast<std::int32_t>(seed % 2), 10);
    const double least = leastEnergy(m);
    const Decoded trw = decode(m, true, 200);
    EXPECT_GE(trw.result.energy, least);
    for (std::int32_t i = 0; i < trw.result.iterations; ++i)
      EXPECT_LE(trw.trace[2 * i + 1], least + slack(least)) << "seed " << seed << " iter " << i;
    // With cycles the energy may stay above the least one and the bound below it, so a loopy graph
    // is held to the inequalities alone.
    if (graph == Graph::loopy) continue;
    EXPECT_NEAR(trw.result.energy, least, slack(least)) << "seed " << seed;
    EXPECT_NEAR(trw.result.bound, least, slack(least)) << "seed " << seed;
    EXPECT_NEAR(decode(m, false, 200).result.energy, least, slack(least)) << "seed " << seed;
  }
}

// On graphs with cycles the least energy must lie between the bound and the decoded energy. Three
// to seven nodes of at most four states mean at most 4^7 = 16384 labellings; some models have a
// single state per node and so a single labelling.
TEST(EnergyDecoders, BoundNeverAboveAnyLabelling) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const Energy m = randomEnergy(100 + seed, Graph::loopy, 3 + static_cast<std::int32_t>(seed % 5),
                                  1 + static_cast<std::int32_t>(seed % 4));
    const double least = leastEnergy(m);
    const Decoded trw = decode(m, true, 50);
    // Every iteration's bound, not only the best.
    for (std::int32_t i = 0; i < trw.result.iterations; ++i)
      EXPECT_LE(trw.trace[2 * i + 1], least + slack(least)) << "seed " << seed << " iter " << i;
    EXPECT_LE(trw.result.bound, least + slack(least)) << "seed " << seed;
    // No slack is needed: least is the minimum of compactEnergy over all labellings, and the
    // reported energy is compactEnergy of one of them, as the next line checks.
    EXPECT_GE(trw.result.energy, least);
    EXPECT_EQ(trw.result.energy, compactEnergy(m.view(), trw.y.data()));
    // The bound rises from iteration to iteration, up to rounding; the one
    // returned is the trace's largest, to the bit.
    double largest = -inf;
    for (std::int32_t i = 0; i < trw.result.iterations; ++i) {
      // trace[2 * i - 1] is the bound of iteration i - 1, so the first iteration has nothing to be
      // compared with.
      if (i > 0) EXPECT_GE(trw.trace[2 * i + 1], trw.trace[2 * i - 1] - slack(least)) << "seed " << seed;
      largest = std::max(largest, trw.trace[2 * i + 1]);
    }
    EXPECT_EQ(trw.result.bound, largest) << "seed " << seed;
  }
}

// A labelling gives the node exactly one state, so adding 2.5 to all its states raises every
// energy by 2.5 and keeps the labellings in the same order. The labels must therefore match
// exactly, energy and bound up to rounding.
TEST(EnergyDecoders, ConstantAddedToANodeShiftsEnergyAndBound) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const Energy m = randomEnergy(200 + seed, Graph::loopy, 6, 3, 0);
    Energy shifted = m;
    const std::int32_t n = static_cast<std::int32_t>(seed % 6);
    const double c = 2.5;
    for (std::int32_t s = 0; s < m.maxState; ++s) shifted.nodeEnergy[n + m.nNodes * s] += c;
    for (const bool reweighted : {true, false}) {
      const Decoded a = decode(m, reweighted, 20), b = decode(shifted, reweighted, 20);
      EXPECT_EQ(a.y, b.y) << "seed " << seed;
      EXPECT_NEAR(b.result.energy, a.result.energy + c, slack(a.result.energy));
      if (reweighted) EXPECT_NEAR(b.result.bound, a.result.bound + c, slack(a.result.bound));
    }
  }
}

// Teams of 2, 3 and 8 threads, forced whatever the model's size, give the
// bits of one thread: labelling, trace, energy, bound.
TEST(EnergyDecoders, SameBitsOnEveryTeam) {
  const auto bits = [](const Decoded& d) {
    // Flattens a run into doubles so that one memcmp covers it. A double holds any 32-bit integer
    // exactly, so labels and iteration counts are not rounded.
    Reals all(d.trace);
    for (const std::int32_t v : d.y) all.push_back(v);
    all.push_back(d.result.energy), all.push_back(d.result.bound), all.push_back(d.result.iterations);
    return all;
  };
  struct Case {
    Graph graph;
    std::int32_t nNodes, maxState;
  };
  // The first grid leaves three nodes without edges. Its 12 states and the loopy graph's 10 are
  // enough for the distance transforms, the second grid's 4 are not.
  const Case cases[] = {{Graph::grid, 7 * 30 + 3, 12}, {Graph::grid, 7 * 9, 4}, {Graph::loopy, 200, 10}};
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const Energy m = randomEnergy(400 + seed, c.graph, c.nNodes, c.maxState);
      for (const bool reweighted : {true, false}) {
        const Reals one = bits(decode(m, reweighted, 15, energyTolerance, {}, ThreadUse{1}));
        for (const int n : {2, 3, 8}) {
          const Reals team = bits(decode(m, reweighted, 15, energyTolerance, {}, ThreadUse{n, true}));
          // The memcmp reads one.size() values from both sides, so a difference in length has to
          // end the test first.
          ASSERT_EQ(team.size(), one.size());
          // Bytes rather than ==, which would take 0.0 and -0.0 as equal.
          EXPECT_EQ(std::memcmp(team.data(), one.data(), sizeof(double) * one.size()), 0)
              << "nodes " << c.nNodes << " seed " << seed << " threads " << n
              << (reweighted ? " tree-reweighted" : " loopy");
        }
      }
    }
  }
}

// The turns compiled for wide vectors and for a state count give the
// baseline turns' bits: five iterations of passes, messages, labels and
// totals compared byte for byte.
TEST(EnergyDecoders, EveryTurnVersionGivesTheBaselineBits) {
  const bool wide = energy::wideTurns();
  if (!wide) std::printf("no AVX2 on this processor: the compiled state counts alone compared\n");
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    // Seeds 1 to 6 give 8 to 33 states in steps of 5, with counts that vary by node; seeds 7 to 12
    // give 5, 2, 8, 4, 5 and 8.
    Energy m = randomEnergy(500 + seed, seed % 2 ? Graph::grid : Graph::loopy, 7 * 12,
                            seed <= 6 ? 3 + 5 * static_cast<std::int32_t>(seed) : seed % 3 == 0 ? 8 : seed % 4 + 2);
    // Half the models with every node at maxState states, for the compiled counts.
    if (seed > 6) m.nStates.assign(m.nNodes, m.maxState);
    // Taken once the state counts are final, because the choice of turns depends on them.
    const CompactModel c = m.view();
    const energy::TurnChoice chosen = energy::chooseTurns(c);
    EXPECT_EQ(chosen.compiledStates, seed > 6 ? m.maxState : 0) << "seed " << seed;
    std::vector<energy::TableShape> shapes;
    for (std::int32_t k = 0; k < m.nTables; ++k)
      shapes.push_back(energy::tableShape(m.edgeTables.data() + m.maxState * m.maxState * k, m.maxState));
    for (const bool reweighted : {true, false}) {
      Reals runs[2], work(minSumWorkSize(m.maxState));
      for (const bool baseline : {true, false}) {
        const energy::TurnChoice turns = baseline ? energy::TurnChoice{false, 0} : chosen;
        // Each version starts from zero messages of its own; going on from what the other left
        // would compare two different computations.
        Reals messages(static_cast<std::size_t>(m.maxState * 2 * m.nEdges()));
        Ints labels(m.nNodes);
        // Indexed by the flag: runs[1] is the baseline, runs[0] the chosen turns.
        Reals& out = runs[baseline];
        for (int iter = 0; iter < 5; ++iter) {
          // One iteration is two passes over the same messages. The second works on what the first
          // left, so a difference in one bit can carry on into later totals.
          const energy::PassTotals a =
              reweighted ? energy::minSumPass<true, true>(turns, c, shapes.data(), messages.data(), work.data(), labels.data())
                         : energy::minSumPass<false, true>(turns, c, shapes.data(), messages.data(), work.data(), labels.data());
          const energy::PassTotals b =
              reweighted ? energy::minSumPass<true, false>(turns, c, shapes.data(), messages.data(), work.data(), labels.data())
                         : energy::minSumPass<false, false>(turns, c, shapes.data(), messages.data(), work.data(), labels.data());
          out.insert(out.end(), {a.bound, a.change, a.size, b.bound, b.change, b.size});
        }
        out.insert(out.end(), messages.begin(), messages.end());
        for (const std::int32_t v : labels) out.push_back(v);
      }
      ASSERT_EQ(runs[0].size(), runs[1].size());
      EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), sizeof(double) * runs[0].size()), 0)
          << "seed " << seed << (reweighted ? " tree-reweighted" : " loopy");
    }
  }
}

// The progress report: once per iteration, in order, on the caller's thread
// whatever the team, with the trace's row.
TEST(EnergyDecoders, ProgressReportedAfterEachIteration) {
  struct Seen {
    // Set when the object is made, on the test's own thread, which is also the one that calls
    // decode.
    std::thread::id caller = std::this_thread::get_id();
    Reals rows;
    bool elsewhere = false;
  };
  const Energy m = randomEnergy(600, Graph::grid, 7 * 20, 6);
  for (const bool reweighted : {true, false})
    for (const int threads : {1, 8}) {
      Seen seen;
      // The callback is a plain function with a context pointer, so the lambda captures nothing
      // and reaches Seen through its context.
      const MinSumProgress progress{
          [](void* context, std::int32_t iteration, double energy, double value, double seconds) {
            Seen& s = *static_cast<Seen*>(context);
            s.elsewhere = s.elsewhere || std::this_thread::get_id() != s.caller;
            s.rows.insert(s.rows.end(), {static_cast<double>(iteration), energy, value});
            EXPECT_GE(seconds, 0);
          },
          &seen};
      // Tolerance 0 rules out an early stop, so exactly 12 reports of three values each are due.
      const Decoded run = decode(m, reweighted, 12, 0, {}, ThreadUse{threads, true}, progress);
      ASSERT_EQ(seen.rows.size(), 3u * 12);
      EXPECT_FALSE(seen.elsewhere);
      for (std::int32_t i = 0; i < 12; ++i) {
        // Reported iterations count from 1, the trace's rows from 0.
        EXPECT_EQ(seen.rows[3 * i], i + 1);
        EXPECT_EQ(seen.rows[3 * i + 1], run.trace[2 * i]);
        EXPECT_EQ(seen.rows[3 * i + 2], run.trace[2 * i + 1]);
      }
    }
}

// Sender values with forbidden states, tables of each recognised kind.
TEST(EnergyMessages, BandedEqualsGeneralToTheBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Kind {
    const char* name;
    double (*f)(Index d, double lambda, double tau);
  };
  const Kind kinds[] = {
      {"Potts", [](Index d, double lambda, double) { return d == 0 ? 0.0 : lambda; }},
      {"truncated linear",
       [](Index d, double lambda, double tau) { return lambda * std::min<double>(d, tau); }},
      {"truncated quadratic",
       [](Index d, double lambda, double tau) { return lambda * std::min<double>(d * d, tau); }},
  };
  for (const Kind& kind : kinds) {
    for (int trial = 0; trial < 300; ++trial) {
      // Sizes start at 1, where the table is a single zero. tau runs from 1 to 12, so in small
      // tables the cap can lie past the largest distance and cut nothing.
      const Index S = 1 + rng() % 24;
      const double lambda = unit(rng) * 30, tau = 1 + std::floor(unit(rng) * 12);
      Reals table(static_cast<std::size_t>(S * S));
      for (Index a = 0; a < S; ++a)
        for (Index b = 0; b < S; ++b) table[a + S * b] = kind.f(a > b ? a - b : b - a, lambda, tau);
      const energy::TableShape shape = energy::tableShape(table.data(), S);
      ASSERT_TRUE(shape.banded) << kind.name;
      // Sender and receiver get their own state counts, while the table keeps its stride of S.
      const Index Ss = 1 + rng() % S, Sr = 1 + rng() % S;
      Reals h(static_cast<std::size_t>(S));
      for (auto& x : h) x = unit(rng) < 0.2 ? inf : (unit(rng) - 0.5) * std::pow(10, rng() % 6);
      // At least one of the sender's states must be finite, or every entry of the message would be
      // infinite and the comparison would show nothing.
      h[rng() % Ss] = unit(rng);
      const double w = trial % 10 == 0 ? 0.0 : unit(rng) * 3;
      Reals banded(static_cast<std::size_t>(S)), general(banded), other(banded), scratch(banded);
      energy::bandedMessage(h.data(), table.data(), shape, Ss, Sr, w, banded.data(), scratch.data());
      energy::generalMessage(h.data(), table.data(), S, Ss, Sr, w, true, general.data());
      energy::generalMessage(h.data(), table.data(), S, Ss, Sr, w, false, other.data());
      for (Index x = 0; x < Sr; ++x) {
        EXPECT_EQ(std::memcmp(&banded[x], &general[x], sizeof(double)), 0)
            << kind.name << " S " << S << " x " << x << ": " << banded[x] << " vs " << general[x];
        // The other flag value is held to equal values only, so 0.0 and -0.0 may stand for each
        // other here.
        EXPECT_EQ(banded[x], other[x]);
      }
    }
  }
}

// Linear and quadratic profiles, truncated or not, against the general rule:
// never below it, and above it by at most the documented bound.
TEST(EnergyMessages, TransformsWithinTheirBound) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr double eps = 0x1p-52;
  Index transformed = 0;
  for (int trial = 0; trial < 1200; ++trial) {
    // trial % 4 picks the kind in turn: linear, quadratic, truncated linear, truncated quadratic.
    const bool squared = trial % 2 == 1, truncated = trial % 4 >= 2;
    const Index S = trial % 50 == 0 ? 256 : 5 + rng() % 60;
    const double slope = trial % 7 == 0 ? 5.0 : 0.01 + unit(rng) * 20;
    // The cap is the slope times a whole number, at least 64 for a quadratic, met at distance 8,
    // and at least 8 for a linear profile. With few states it can lie past the largest distance,
    // and the profile is then not cut at all.
    const double cap = slope * (squared ? 64.0 + rng() % 400 : 8.0 + rng() % 20);
    Reals table(static_cast<std::size_t>(S * S));
    for (Index a = 0; a < S; ++a)
      for (Index b = 0; b < S; ++b) {
        const double d = static_cast<double>(a > b ? a - b : b - a);
        const double g = squared ? slope * (d * d) : slope * d;
        table[a + S * b] = truncated ? std::min(g, cap) : g;
      }
    const energy::TableShape shape = energy::tableShape(table.data(), S);
    ASSERT_EQ(shape.profile, squared ? energy::TableShape::squared : energy::TableShape::distance)
        << "S " << S << " slope " << slope;
    // Shapes the transforms do not take are skipped; the count checked after the loop keeps the
    // test from passing on skips alone.
    if (!energy::transformReach(shape, S)) continue;
    ++transformed;
    const Index Ss = 1 + rng() % S, Sr = 1 + rng() % S;
    Reals h(static_cast<std::size_t>(S));
    const double scale = std::pow(10, rng() % 5);
    for (auto& x : h) x = unit(rng) < 0.2 ? inf : std::round((unit(rng) - 0.3) * scale * 8) / 8;
    h[rng() % Ss] = unit(rng);
    const double w = trial % 10 == 0 ? 0.0 : unit(rng) * 3;
    Reals fast(static_cast<std::size_t>(S)), general(fast), scratch(2 * S + 1);
    if (squared)
      energy::squaredMessage(h.data(), table.data(), shape, Ss, Sr, w, fast.data(), scratch.data());
    else
      energy::distanceMessage(h.data(), table.data(), shape, Ss, Sr, w, fast.data(), scratch.data());
    energy::generalMessage(h.data(), table.data(), S, Ss, Sr, w, true, general.data());
    double largest = 0;
    // Forbidden states are left out, since a single infinity would make the allowance infinite and
    // the upper check empty.
    for (Index t = 0; t < Ss; ++t) largest = h[t] == inf ? largest : std::max(largest, std::fabs(h[t]));
    // With 10 sender states, a largest value of 100, weight 1 and top 100 this is 4 * 10 * 2^-52 *
    // 200, about 1.8e-12.
    const double allowed = 4 * static_cast<double>(Ss) * eps * (largest + w * shape.top);
    for (Index x = 0; x < Sr; ++x) {
      EXPECT_GE(fast[x], general[x]) << (squared ? "squared" : "distance") << " S " << S << " x " << x;
      EXPECT_LE(fast[x] - general[x], allowed)
          << (squared ? "squared" : "distance") << " S " << S << " x " << x;
    }
  }
  EXPECT_GT(transformed, 400);  // most trials reached the transforms
}

TEST(EnergyMessages, TableShapes) {
  const Index S = 5;
  Reals table(S * S);
  auto fill = [&](auto f) {
    for (Index a = 0; a < S; ++a)
      for (Index b = 0; b < S; ++b) table[a + S * b] = f(a > b ? a - b : b - a);
  };
  fill([](Index d) { return d == 0 ? 0.0 : 3.0; });
  EXPECT_TRUE(energy::tableShape(table.data(), S).banded);
  EXPECT_EQ(energy::tableShape(table.data(), S).reach, 1);
  fill([](Index d) { return 20.0 * std::min<Index>(d, 2); });
  EXPECT_EQ(energy::tableShape(table.data(), S).reach, 2);
  EXPECT_EQ(energy::tableShape(table.data(), S).top, 40.0);
  // The profile runs 0, 50, 200, 350, 350: it stops growing at distance 3, which is its reach.
  fill([](Index d) { return 50.0 * std::min<Index>(d * d, 7); });
  EXPECT_EQ(energy::tableShape(table.data(), S).reach, 3);
  // The entry held 200, where doubles lie about 3e-14 apart, so the change survives rounding,
  // while the mirror entry (3, 1) keeps 200.
  table[1 + S * 3] += 1e-12;  // not a function of |a - b| any more
  EXPECT_FALSE(energy::tableShape(table.data(), S).banded);
  // Which profiles take a transform: an untruncated quadratic of 256 labels
  // does; a narrow band, a profile off by one entry, a Potts table do not.
  struct Case {
    Index S;
    double (*f)(double d);
    energy::TableShape::Profile profile;
    bool transform;
  };
  // A cap between whole distances still counts as linear: 4 * min(d, 9.5) climbs by 4 up to 36 and
  // then by 2 to 38. A last step larger than the slope does not: the profile ending in 20 jumps
  // there from 8.
  const Case cases[] = {
      {256, [](double d) { return 5 * (d * d); }, energy::TableShape::squared, true},
      {256, [](double d) { return 3 * std::min(d * d, 225.0); }, energy::TableShape::squared, true},
      {16, [](double d) { return 20 * std::min(d, 2.0); }, energy::TableShape::distance, false},
      {16, [](double d) { return 2 * std::min(d, 9.0); }, energy::TableShape::distance, true},
      {16, [](double d) { return d == 5 ? 11.0 : 2 * d; }, energy::TableShape::other, false},
      {16, [](double d) { return 4 * std::min(d, 9.5); }, energy::TableShape::distance, true},
      {16, [](double d) { return d < 9 ? d : 20.0; }, energy::TableShape::other, false},
      {16, [](double d) { return d == 0 ? 0.0 : 1.0; }, energy::TableShape::other, false},
  };
  for (const Case& c : cases) {
    Reals t(static_cast<std::size_t>(c.S * c.S));
    for (Index a = 0; a < c.S; ++a)
      for (Index b = 0; b < c.S; ++b) t[a + c.S * b] = c.f(static_cast<double>(a > b ? a - b : b - a));
    const energy::TableShape shape = energy::tableShape(t.data(), c.S);
    EXPECT_EQ(shape.profile, c.profile) << c.f(3);
    EXPECT_EQ(energy::transformReach(shape, c.S), c.transform) << c.f(3);
  }
}

// Without any iteration the decoder still returns a labelling, each node's own cheapest state with
// the edges ignored.
TEST(EnergyDecoders, StartLabellingWithoutIterationsAndCancel) {
  const Energy m = randomEnergy(5, Graph::loopy, 5, 3);
  const Decoded none = decode(m, true, 0);
  EXPECT_EQ(none.result.iterations, 0);
  for (std::int32_t n = 0; n < m.nNodes; ++n) {
    // Labels are 1-based, hence the - 1: label 1 reads the first column of nodeEnergy.
    const double chosen = m.nodeEnergy[n + m.nNodes * (none.y[n] - 1)];
    for (std::int32_t s = 0; s < m.nStates[n]; ++s) EXPECT_LE(chosen, m.nodeEnergy[n + m.nNodes * s]);
  }
  // The bound has to hold even before the first pass.
  EXPECT_LE(none.result.bound, leastEnergy(m));
  // Says yes whenever it is asked, so the run must end with no iteration counted although 10 were
  // allowed.
  const Cancel stop{[](void*) { return true; }, nullptr};
  const Decoded cancelled = decode(m, true, 10, 0, stop);
  EXPECT_TRUE(cancelled.result.cancelled);
  EXPECT_EQ(cancelled.result.iterations, 0);
}

TEST(CompactModelCheck, Faults) {
  using F = CompactModelFault;
  // The cases below each spoil a copy of this model in one place. Five nodes joined by a tree have
  // at least four edges, so the edge indices up to 3 exist.
  const Energy good = randomEnergy(9, Graph::loopy, 5, 3);
  EXPECT_EQ(checkCompactModel(good.view()).kind, F::none);
  struct Case {
    F::Kind kind;
    Index index;
    void (*spoil)(Energy&);
  };
  // What index means depends on the kind: the 0-based edge for table numbers, weights and
  // self-loops, the flat array position for table entries and bad node energies, the 0-based node
  // for allForbidden. Position 6 with five nodes is node 1 in its second state. Plus infinity is a
  // legal node energy, minus infinity is not.
  const Case cases[] = {
      {F::tableOutOfRange, 2, [](Energy& m) { m.edgeTable[2] = 6; }},
      {F::tableOutOfRange, 0, [](Energy& m) { m.edgeTable[0] = 0; }},
      {F::badWeight, 1, [](Energy& m) { m.edgeWeight[1] = -0.5; }},
      {F::badWeight, 1, [](Energy& m) { m.edgeWeight[1] = inf; }},
      {F::badWeight, 3, [](Energy& m) { m.edgeWeight[3] = std::nan(""); }},
      {F::selfLoop, 1, [](Energy& m) { m.edgeEnds[1] = m.edgeEnds[1 + m.nEdges()]; }},
      {F::tableNotFinite, 10, [](Energy& m) { m.edgeTables[10] = inf; }},
      {F::tableNotFinite, 20, [](Energy& m) { m.edgeTables[20] = std::nan(""); }},
      {F::badNodeEnergy, 6, [](Energy& m) { m.nodeEnergy[6] = -inf; }},
      {F::badNodeEnergy, 0, [](Energy& m) { m.nodeEnergy[0] = std::nan(""); }},
      {F::allForbidden, 2, [](Energy& m) {
         // Steps of nNodes stay on node 2 while going through its states.
         for (std::int32_t s = 0; s < m.maxState; ++s) m.nodeEnergy[2 + m.nNodes * s] = inf;
       }},
      {F::energyTooLarge, 0, [](Energy& m) { m.nodeEnergy[0] = 1e300; }},
  };
  for (const Case& c : cases) {
    Energy m = good;
    c.spoil(m);
    const F f = checkCompactModel(m.view());
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.index, c.index);
  }
  // A state beyond a node's count is never read.
  Energy m = good;
  // The last column lies past the count of any node with fewer than maxState states, so a NaN
  // there must go unnoticed, though in a state the node has it is a fault.
  for (std::int32_t n = 0; n < m.nNodes; ++n)
    if (m.nStates[n] < m.maxState) m.nodeEnergy[n + m.nNodes * (m.maxState - 1)] = std::nan("");
  EXPECT_EQ(checkCompactModel(m.view()).kind, F::none);
}

}  // namespace
}  // namespace orvel
