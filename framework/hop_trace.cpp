/*
 * Prints wall-clock marks to stderr when tracing is on; the environment is read once, at the first
 * mark or query, so a later change in the process has no effect.
 */
#include "framework/hop_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vamoli::fw {

bool hop_trace_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("VAMOLI_TRACE_HOPS");
    // A variable that is set but empty counts as off.
    return value != nullptr && *value != '\0';
  }();
  return enabled;
}

void hop_mark(const char* what, std::uint64_t id) {
  if (!hop_trace_enabled()) return;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(stderr, "[hop] %s %llu %lld\n", what, static_cast<unsigned long long>(id),
               static_cast<long long>(now.count()));
}

}  // namespace vamoli::fw
