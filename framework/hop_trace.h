#pragma once
// Timestamps of the hops a page's call takes through the native half, for the benchmarks: with
// VAMOLI_TRACE_HOPS set in the environment, each mark prints one line to stderr,
//   [hop] <what> <id> <microseconds of the wall clock>
// so that a benchmark can line them up with the page's own clock. Off, a mark costs one branch.

#include <cstdint>

namespace vamoli::fw {

bool hop_trace_enabled();
void hop_mark(const char* what, std::uint64_t id);

}  // namespace vamoli::fw
