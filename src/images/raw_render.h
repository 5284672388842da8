#pragma once
// Renders a camera-RAW file (or, failing that, an ordinary image in the format its extension
// names) to JPEG. Any thread; the RAW development spreads itself over the OpenMP pool.

#include <cstdint>
#include <string>

#include "framework/result.h"

namespace vamoli::images {

// long_side 0: no limit. The error is one of the system's messages, with its cause.
Result<std::string> raw_to_jpeg(const std::string& path, std::uint32_t long_side, int quality);

}  // namespace vamoli::images
