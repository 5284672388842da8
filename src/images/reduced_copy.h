#pragma once
// The copy of a local picture that a page draws small: decoded at a reduced scale where the format
// allows it (JPEG's DCT scaling), scaled down so that its shorter side is the asked size, and
// written once as a JPEG into a cache folder, under a name made of the source's path, size,
// modification time and the asked side. A page that draws a 24-megapixel original into a box of
// a few hundred pixels then decodes a picture of about that size instead of the original.
// Any thread; two callers that make the same copy at once both write it whole, and either file
// is the same.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "framework/result.h"

namespace vamoli::images {

inline constexpr std::uint32_t kMinReducedSide = 16;
inline constexpr std::uint32_t kMaxReducedSide = 8192;
inline constexpr int kReducedQuality = 90;

// The copy of source whose shorter side is side pixels (kMinReducedSide..kMaxReducedSide), made in
// folder when it is not there yet. nullopt when the source is no larger than that (the original
// then serves as it is); an error when it cannot be decoded or the copy cannot be written.
Result<std::optional<std::filesystem::path>> reduced_copy(const std::filesystem::path& source, std::uint32_t side,
                                                         const std::filesystem::path& folder);

}  // namespace vamoli::images
