/*
 * Reads version strings and puts them in order. parse_version cuts off the build metadata, then
 * the pre-release, and needs exactly three numbers in what remains. compare goes through the
 * numbers and then the pre-release identifiers until two differ. It relies on the parser having
 * refused leading zeros, so a Version filled in another way must keep to that rule.
 */
#include "framework/update/semver.h"

#include <algorithm>
#include <charconv>

namespace vamoli::fw::update {

namespace {

bool is_digits(std::string_view s) {
  // all_of is true for an empty range, so emptiness needs its own test; it is what refuses "1..2".
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits only, no leading zero, no overflow.
std::optional<std::uint64_t> number(std::string_view s) {
  // "0" passes and "01" does not.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A value above 64 bits, such as 18446744073709551616, is reported by from_chars as out of
  // range.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty parts are kept and there is at least one part: "a..b" gives three, and "" gives one empty
// part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    // Both free of leading zeros (checked when parsed): the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length the order of the digits as text is their order as numbers.
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  // The plus is looked for first because build metadata may hold a dash: "1.0.0+a-b" is a release,
  // not a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!is_identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  bool has_pre = false;
  // Only the first dash separates: "1.2.3-rc-1.4" has the identifiers "rc-1" and "4".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    // Remembered apart from pre, so that "1.2.3-" is refused for its empty identifier and not
    // taken for a release.
    has_pre = true;
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  Version v;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    for (auto part : split(pre, '.')) {
      if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
      v.prerelease.emplace_back(part);
    }
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release sorts above every pre-release of the same numbers.
  if (a.prerelease.empty() != b.prerelease.empty())
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  // With all shared identifiers equal the longer list wins: "alpha" sorts below "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace vamoli::fw::update
