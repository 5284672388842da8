#pragma once
// Fills the "{}" placeholders of a fixed text, left to right. Texts of the system are kept
// verbatim in the code, placeholders included, so they can be compared with what users see.

#include <initializer_list>
#include <string>
#include <string_view>

namespace vamoli {

// Event names and window labels: at least one character, each a letter, a digit, '-', '/', ':'
// or '_'.
inline bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

// A caller's text as a message echoes it: whole when short, otherwise its first max_bytes bytes
// (never half a UTF-8 character) followed by "…", so an argument of any size leaves a message of
// bounded size.
inline constexpr std::size_t kShownTextBytes = 256;
inline std::string shown_text(std::string_view text, std::size_t max_bytes = kShownTextBytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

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
