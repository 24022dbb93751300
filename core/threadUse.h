#pragma once
// What a threaded kernel is told about threads. Kept apart from threads.h (the
// crew itself) so that a kernel's public header needs only this.
namespace orvel {

// Threads a call may use: ORVEL_NUM_THREADS, read at each call, else the
// cores available to the process.
int configuredThreadCount() noexcept;

// Up to `count` threads, the caller's among them; with `always`, a team even
// where the kernel judges that one would not gain (for tests and benchmarks;
// the results are the same either way).
struct ThreadUse {
  int count = 1;
  bool always = false;
  ThreadUse(int n = 1, bool force = false) noexcept : count(n), always(force) {}
};

}  // namespace orvel
