#pragma once
// This machine's key in the content-delivery network's manifests and feeds: the operating system,
// "-", the processor ("linux-x86_64", "linux-aarch64"; "linux-unknown", named by none, elsewhere).

#include <string_view>

namespace vamoli::fw {

constexpr std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

}  // namespace vamoli::fw
