#pragma once
// Replaces a file of the user without ever leaving it half-written: the bytes go to a hidden
// temporary file beside it, are flushed to disk, take the old file's permissions and are renamed
// over it in one step. Any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "framework/result.h"

namespace vamoli::optimize {

enum class WriteStep { MakeFolder, CreateTemp, WriteBytes, SyncBytes, KeepMode, Replace };

// Tests make a step fail as if the system had answered EIO; production passes none.
using WriteFault = std::function<bool(WriteStep)>;

// On failure the path keeps its former content (or stays absent) and no temporary file is left.
Result<void> write_output_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                 const WriteFault& fault = {});

}  // namespace vamoli::optimize
