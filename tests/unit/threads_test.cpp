// The one thread count and the one way threaded kernels split their work.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "core/threads.h"

namespace {

// Each task index bumps its own atomic counter, so a skipped or repeated index shows as a count
// other than 1, even if two threads run it at once.
TEST(Threads, EveryTaskRunsExactlyOnceForEveryThreadCount) {
  for (int nThreads : {0, 1, 2, 3, 8}) {
    for (orvel::Index nTasks : {0, 1, 2, 5, 17}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(nTasks));
      orvel::parallelFor(nThreads, nTasks, [&](orvel::Index k) { ++runs[static_cast<std::size_t>(k)]; });
      for (orvel::Index k = 0; k < nTasks; ++k)
        EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1)
            << nThreads << " threads, " << nTasks << " tasks, task " << k;
    }
  }
}

TEST(Threads, CountComesFromTheEnvironmentAtEachCall) {
  const char* saved = std::getenv("ORVEL_NUM_THREADS");
  // Copied before the environment changes, since setenv and unsetenv may invalidate the pointer
  // from getenv.
  const std::string kept = saved ? saved : "";
  ::unsetenv("ORVEL_NUM_THREADS");
  const int cores = orvel::configuredThreadCount();
  EXPECT_GE(cores, 1);
  struct Case { const char* text; int expected; };
  // Zero, negative, empty and partly numeric text must give the same count as an unset variable,
  // while 100000 is capped at 1024.
  for (const Case c : {Case{"3", 3}, Case{"1", 1}, Case{"0", cores}, Case{"-2", cores},
                       Case{"", cores}, Case{"4x", cores}, Case{"100000", 1024}}) {
    ::setenv("ORVEL_NUM_THREADS", c.text, 1);
    EXPECT_EQ(orvel::configuredThreadCount(), c.expected) << "ORVEL_NUM_THREADS='" << c.text << "'";
  }
  // Here saved is only tested for null, which tells unset from set but empty.
  if (saved) ::setenv("ORVEL_NUM_THREADS", kept.c_str(), 1); else ::unsetenv("ORVEL_NUM_THREADS");
}

}  // namespace
