#pragma once
// Whole-file reads and writes of the image tools.
//
// Writes a whole file so that readers see the old content or the new one, never a part: the
// bytes go to a hidden temporary file beside the target, are flushed to disk and renamed over
// it. A failure leaves the earlier file as it was and no temporary file behind. Any thread.

#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::images {

// The error is the system's text for the failing step. An existing target keeps its
// permissions, and one the user may not write is left alone (EACCES); a target that is a
// symbolic link has the file it points to replaced.
Result<void> write_file_atomic(const std::string& target, std::string_view bytes);

// The whole content of a regular file (links followed); the error is the system's text, or the
// cause given for a pipe or a device, which is never read.
Result<std::string> read_file_bytes(const std::string& path);

}  // namespace vamoli::images
