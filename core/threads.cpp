#include "core/threads.h"

#include <sched.h>

#include <cstdlib>

namespace orvel {

int configuredThreadCount() noexcept {
  if (const char* text = std::getenv("ORVEL_NUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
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

}  // namespace orvel
