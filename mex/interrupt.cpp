#include "mex/interrupt.h"

#include <dlfcn.h>

#include <csignal>

namespace orvel::mex {
namespace {

// The hosts' interrupt flags, looked up among the symbols the host process has
// already loaded (a plug-in links against no host library, so it cannot name
// them directly). Octave's liboctave keeps octave_interrupt_state, which its
// SIGINT handler raises above 0 while a call runs; MATLAB's libut answers
// utIsInterruptPending() and clears it with utSetInterruptPending(false).
constexpr char octaveState[] = "octave_interrupt_state";
constexpr char matlabPending[] = "utIsInterruptPending";
constexpr char matlabSetPending[] = "utSetInterruptPending";

using PendingQuery = bool (*)();
using PendingSetter = bool (*)(bool);

void* hostSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

bool octaveRequested(void* state) {
  return *static_cast<volatile std::sig_atomic_t*>(state) > 0;
}

bool matlabRequested(void* query) { return reinterpret_cast<PendingQuery>(query)(); }

}  // namespace

Cancel hostInterrupt() {
  if (void* state = hostSymbol(octaveState)) return Cancel{octaveRequested, state};
  if (void* query = hostSymbol(matlabPending)) return Cancel{matlabRequested, query};
  return Cancel{};
}

void failInterrupted(const Call& call) {
  // The interrupt is answered by this error: cleared, so that the host does
  // not raise it a second time at its next check (inside the caller's catch).
  if (void* state = hostSymbol(octaveState)) {
    *static_cast<volatile std::sig_atomic_t*>(state) = 0;
  } else if (void* setter = hostSymbol(matlabSetPending)) {
    reinterpret_cast<PendingSetter>(setter)(false);
  }
  fail(call, "interrupted", "was interrupted (Ctrl-C); no result was returned");
}

void showOutputNow() {
  if (hostSymbol(octaveState))
    mexEvalString("fflush (stdout);");
  else if (hostSymbol(matlabPending))
    mexEvalString("drawnow;");
}

}  // namespace orvel::mex
