#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) as the update feed names them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vamoli::fw::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// Strict: no leading "v", no leading zeros, no blanks. Build metadata is checked and dropped.
std::optional<Version> parse_version(std::string_view text);

// Precedence: numbers first; a pre-release sorts below its release; identifiers compare
// numerically when both are numbers, else as ASCII, and numbers sort below words.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace vamoli::fw::update
