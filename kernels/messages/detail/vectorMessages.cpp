#include "kernels/messages/detail/vectorMessages.h"

#include <atomic>

namespace orvel::messages {
namespace {

// Only the operations of the scalar code in another order of lanes: the bits
// depend on nothing but IEEE arithmetic, so the CPU's word suffices (no check
// set as for the array exp, which stands for the host's libm).
bool cpuRunsWide() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool> allowed{true};

}  // namespace

bool wideMessages() noexcept {
  static const bool cpu = cpuRunsWide();
  return cpu && allowed.load(std::memory_order_relaxed);
}

void allowWideMessages(bool allow) noexcept { allowed.store(allow, std::memory_order_relaxed); }

}  // namespace orvel::messages
