#pragma once
// How a run of an iterative kernel ended: one report for every family (the
// message-passing decoders and marginals, the energy-domain decoders, the
// move loops). Each family fills the common part and its own extras; an
// extra a family does not have keeps its default.
#include <cstdint>
#include <limits>

namespace orvel {

struct RunReport {
  // Sweeps (or iterations) run, the one that met the stop rule included.
  std::int32_t iterations = 0;
  // The family's stop rule was met before the limit.
  bool converged = false;
  // The caller's Cancel asked the kernel to stop; the outputs then hold what
  // the run had reached (the beliefs of the messages so far, the best
  // labelling so far).
  bool cancelled = false;
  // The kernel could not have the memory it needs; it ran nothing further and
  // wrote no output.
  bool outOfMemory = false;

  // Energy-domain decoders and move loops: the energy of the labelling
  // returned.
  double energy = 0;
  // Tree-reweighted min-sum: the largest lower bound found (-Inf elsewhere).
  double bound = -std::numeric_limits<double>::infinity();
  // Move loops: a move whose cut weights were not finite ended the run; s1,
  // s2 are its 0-based states (s1 = s2 = s for an expansion).
  bool notFinite = false;
  std::int32_t s1 = 0, s2 = 0;
};

}  // namespace orvel
