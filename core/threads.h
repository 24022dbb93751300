#pragma once
// Threads of Orvel's threaded kernels: one count, one way to split work, one
// way to run a team in steps.
//
// The count comes from the environment variable ORVEL_NUM_THREADS, read at
// each call (so setenv in a running session takes effect); unset, empty or not
// a positive integer, it is the number of cores the process may run on. A
// threaded kernel gives the same bits for every count: work is split into
// tasks whose results are combined in task order, never in finishing order.
// No thread outlives the call that starts it, and workers never call the host.
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "core/arrays.h"
#include "core/threadUse.h"

namespace orvel {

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

// A barrier for the members of one team, used over and over: every member
// returns from wait() only after all have called it, and everything a member
// wrote before its call is visible to every member after. A waiting member
// spins a little (steps between barriers are often a few microseconds), then
// sleeps until the last one arrives.
class Barrier {
 public:
  explicit Barrier(int members) noexcept : members_(members) {}
  void wait() noexcept;

 private:
  int members_;
  alignas(64) std::atomic<int> arrived_{0};
  alignas(64) std::atomic<std::uint32_t> generation_{0};
};

// Returns once `stamp` holds at least `value` (counts that only grow), with
// what was written before that store visible; spins a little, then sleeps
// until the writer's notify_all.
void awaitSweep(std::atomic<std::uint64_t>& stamp, std::uint64_t value) noexcept;

// What each member of a team is told: its number (the caller's thread is 0),
// the team's size, and the team's barrier.
struct Team {
  int member;
  int size;
  Barrier& barrier;
};

// Runs body(Team) on a team of up to nThreads threads, the caller's thread
// among them, and returns when every member has returned: no thread outlives
// the call. When the system refuses a thread the team is smaller; the size
// every member sees is the size that started. Returns that size. body must
// not throw.
template <class Body>
int runTeam(int nThreads, Body&& body) noexcept {
  std::atomic<int> started{0};  // the team's size, published once all are made
  std::optional<Barrier> barrier;
  std::vector<std::thread> workers;
  const auto member = [&](int w) {
    started.wait(0, std::memory_order_acquire);
    body(Team{w, started.load(std::memory_order_acquire), *barrier});
  };
  try {
    workers.reserve(static_cast<std::size_t>(nThreads > 1 ? nThreads - 1 : 0));
    for (int w = 1; w < nThreads; ++w) workers.emplace_back(member, w);
  } catch (...) {
    // Out of memory or of threads: those made so far are the team.
  }
  const int size = 1 + static_cast<int>(workers.size());
  barrier.emplace(size);
  started.store(size, std::memory_order_release);
  started.notify_all();
  member(0);
  for (std::thread& t : workers) t.join();
  return size;
}

}  // namespace orvel
