#pragma once
// The ordinary-image side of the RAW preview: decoders for the formats that a file's extension
// names, EXIF orientation, a down-scaler and the JPEG encoder. Any thread; no shared state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace vamoli::images {

// 8-bit RGB, three samples per pixel, rows top to bottom without padding.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Far above any camera; a header that claims more is refused before anything is allocated.
inline constexpr std::uint64_t kMaxDecodedPixels = 400'000'000;

// Whether a decoder exists for the format that a lower-cased extension names.
bool has_image_decoder(std::string_view ext);
// Decodes path in the format that ext (lower-cased) names, EXIF or TIFF orientation applied.
// With a long side wanted (0: full size), a JPEG may be decoded at a smaller scale whose long
// side still covers it. The error is the decoder's text.
Result<RgbImage> decode_image_file(const std::string& path, std::string_view ext, std::uint32_t long_side = 0);

// Applies an EXIF orientation (1..8; other values leave the image as it is).
RgbImage apply_orientation(RgbImage image, int orientation);
// The orientation in a JPEG APP1 "Exif" payload (the bytes after the marker's length), or 1.
int exif_orientation(std::string_view app1);
// Scales down, keeping proportions, so that neither side exceeds long_side (0: no limit) by
// averaging the source pixels under each output pixel. Never scales up.
RgbImage fit_within(RgbImage image, std::uint32_t long_side);

// Baseline JPEG of the pixels at quality 1..100; the error is the encoder's text.
Result<std::string> encode_jpeg(const RgbImage& image, int quality);

}  // namespace vamoli::images
