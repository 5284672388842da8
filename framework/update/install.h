#pragma once
// Putting a verified package in place: the program is unpacked into a new file beside the
// installed one, flushed to disk and renamed over it, so the installed program is always either
// the old file or the whole new one.

#include <cstdint>
#include <filesystem>

#include "framework/result.h"

namespace vamoli::fw::update {

inline constexpr std::uint64_t kProgramSizeCap = 1ull << 30;

// Installs the member kProgramMember of the gzip-compressed tar at package over target (an
// existing regular file, whose permissions the new file takes). Errors are reasons for the log;
// on error target is untouched and nothing is left beside it.
Result<void> install_program(const std::filesystem::path& package, const std::filesystem::path& target,
                             std::uint64_t size_cap = kProgramSizeCap);

}  // namespace vamoli::fw::update
