#pragma once
// The host's interrupt request (Ctrl-C), for kernels that poll between long
// steps. Found at run time, so that a plug-in links against no host library.
#include "core/cancel.h"
#include "mex/gateway.h"

namespace orvel::mex {

// A Cancel that is true once the user has asked the host to interrupt.
Cancel hostInterrupt();

// Ends the call with Orvel:<plug-in>:interrupted (scratch and outputs released
// by the host as for every error).
[[noreturn]] void failInterrupted(const Call& call);
// Shows what the plug-in printed so far at once (Octave buffers it until the
// prompt; MATLAB's command window is refreshed).
void showOutputNow();

}  // namespace orvel::mex
