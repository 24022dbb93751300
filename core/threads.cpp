/*
 * Chooses a thread count and lets threads wait for one another, either until a stamp reaches a
 * value or until all members of a barrier have arrived. Both waits poll a bounded number of times,
 * then block on the atomic, so whoever advances a stamp must also notify it.
 */
#include "core/threads.h"

#include <sched.h>

#include <cstdlib>

namespace orvel {

int configuredThreadCount() noexcept {
  if (const char* text = std::getenv("ORVEL_NUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Text such as "8x", "0" or "-2" falls through to the CPU count; 5000 is capped to 1024.
    if (end != text && *end == '\0' && n > 0) return n > 1024 ? 1024 : static_cast<int>(n);
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {
inline void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
constexpr int spins = 1000;
}  // namespace

void awaitSweep(std::atomic<std::uint64_t>& stamp, std::uint64_t value) noexcept {
  std::uint64_t now = stamp.load(std::memory_order_acquire);
  for (int spin = 0; now < value && spin < spins; ++spin) {
    pause();
    now = stamp.load(std::memory_order_acquire);
  }
  while (now < value) {
    stamp.wait(now, std::memory_order_acquire);
    now = stamp.load(std::memory_order_acquire);
  }
}

void Barrier::wait() noexcept {
  // The generation is read before arriving: it cannot move on until this
  // member has arrived.
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == members_) {
    // The reset must come before the new generation is published: a released member may arrive
    // again at once, and a later reset would erase that arrival.
    arrived_.store(0, std::memory_order_relaxed);
    generation_.store(generation + 1, std::memory_order_release);
    generation_.notify_all();
    return;
  }
  for (int spin = 0; spin < spins; ++spin) {
    if (generation_.load(std::memory_order_acquire) != generation) return;
    pause();
  }
  while (generation_.load(std::memory_order_acquire) == generation)
    generation_.wait(generation, std::memory_order_acquire);
}

}  // namespace orvel
