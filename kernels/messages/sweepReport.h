#pragma once
#include <cstdint>

namespace orvel {

// What a message-passing kernel tells its caller about its sweeps.
//   sweeps     the sweeps run, 0..maxIter (the one that met the stop rule
//              included)
//   converged  whether a sweep's summed change fell below the tolerance
//   cancelled  whether the caller's Cancel asked the kernel to stop; the
//              outputs then hold the beliefs of the messages so far
//   outOfMemory  whether a kernel that copies part of the model could not
//              have the memory; it then ran no sweep and wrote no output
struct SweepReport {
  std::int32_t sweeps = 0;
  bool converged = false;
  bool cancelled = false;
  bool outOfMemory = false;
};

}  // namespace orvel
