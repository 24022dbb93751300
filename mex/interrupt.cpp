#include "mex/interrupt.h"

namespace orvel::mex {

// Not yet wired to a host: never asks to stop.
Cancel hostInterrupt() { return Cancel{}; }

void failInterrupted(const Call& call) {
  fail(call, "interrupted", "was interrupted (Ctrl-C); no result was returned");
}

}  // namespace orvel::mex
