#pragma once
// Fills the "{}" placeholders of a fixed text, left to right. Texts of the system are kept
// verbatim in the code, placeholders included, so they can be compared with what users see.

#include <initializer_list>
#include <string>
#include <string_view>

namespace vamoli {

inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != values.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace vamoli
