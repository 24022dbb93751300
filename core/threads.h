#pragma once
// Threads of Orvel's threaded kernels: one count, one way to split work.
//
// The count comes from the environment variable ORVEL_NUM_THREADS, read at
// each call (so setenv in a running session takes effect); unset, empty or not
// a positive integer, it is the number of cores the process may run on. A
// threaded kernel gives the same bits for every count: work is split into
// tasks whose results are combined in task order, never in finishing order.
// No thread outlives the call that starts it, and workers never call the host.
#include <cstdint>
#include <thread>
#include <vector>

#include "core/arrays.h"

namespace orvel {

// Threads a call may use: ORVEL_NUM_THREADS, else the cores available.
int configuredThreadCount() noexcept;

// Runs task(k) for k in 0..nTasks-1 on up to nThreads threads (the caller's
// thread included); task k always runs exactly once, on some thread. With one
// thread or one task everything runs on the caller's thread.
template <class Task>
void parallelFor(int nThreads, Index nTasks, Task&& task) {
  if (nThreads > nTasks) nThreads = static_cast<int>(nTasks);
  if (nThreads <= 1) {
    for (Index k = 0; k < nTasks; ++k) task(k);
    return;
  }
  // Static interleaved split: the k-th task of every thread is known up front,
  // so no shared counter is needed.
  auto run = [&](int w) {
    for (Index k = w; k < nTasks; k += nThreads) task(k);
  };
  // A thread the system cannot start (std::system_error, or no memory for the
  // list) must not end the process: its share runs on the caller's thread.
  std::vector<std::thread> workers;
  int started = 1;
  try {
    workers.reserve(static_cast<std::size_t>(nThreads - 1));
    for (; started < nThreads; ++started) workers.emplace_back(run, started);
  } catch (...) {
  }
  run(0);
  for (int w = started; w < nThreads; ++w) run(w);
  for (std::thread& t : workers) t.join();
}

}  // namespace orvel
