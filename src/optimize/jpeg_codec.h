#pragma once
// JPEG decoding to 8-bit RGB (the system's libjpeg) and encoding (mozjpeg), both through the
// libjpeg interface. Any thread; each call has its own codec state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "framework/result.h"
#include "optimize/metadata.h"

namespace vamoli::optimize {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // width * height * 3 bytes, rows top to bottom. Left uninitialised until decoded, so that a
  // header announcing a huge image costs no memory before its data is there.
  std::unique_ptr<std::uint8_t[]> pixels;

  std::size_t row_bytes() const { return std::size_t{width} * 3; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.get() + y * row_bytes(); }
};

// Decodes into RGB (greyscale and CMYK converted); the EXIF orientation is not applied. Refuses
// a source whose entropy data is damaged or cut short, which libjpeg would otherwise only warn
// about and fill with grey.
Result<RgbImage> decode_jpeg_rgb(ByteView jpeg);

// Decodes row by row and hands each RGB row (3 * width bytes) to on_row, without keeping the
// whole image; gives the image's width and height. Same decoding and same messages as above.
// unwanted_from(y), when given, says how many rows from y on need not reach on_row: those are
// skipped without colour conversion (the rows that are read stay exactly as decoded in full).
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
Result<ImageSize> decode_jpeg_rows(ByteView jpeg, const std::function<void(std::uint32_t y, const std::uint8_t* rgb)>& on_row,
                                   const std::function<void(ImageSize)>& on_size = {},
                                   const std::function<std::uint32_t(std::uint32_t y)>& unwanted_from = {});

// Encoding is mozjpeg's. Full: its own defaults (trellis quantisation, optimised Huffman tables,
// progressive scans chosen by trial), the file the optimiser writes. Quick: the same quantisation
// at a fraction of the time, sequential and without trellis quantisation; its pixels are close to
// the full encoding's at the same quality (the trellis costs a little SSIM), never the same.
// Trellis: the full encoding's quantisation (so the same coefficients, and the same pixels once
// decoded), written with a plain progressive script instead of mozjpeg's search among scan
// scripts; for measuring a full candidate that may not be kept.
enum class Coding { Quick, Trellis, Full };

Result<Bytes> encode_jpeg(const RgbImage& image, int quality, std::span<const MetadataSegment> segments,
                          std::optional<Density> density, Coding coding);

// The same into `out`, whose capacity is kept: a search that encodes many candidates reuses one
// buffer instead of growing a fresh one each time.
Result<void> encode_jpeg_into(Bytes& out, const RgbImage& image, int quality, std::span<const MetadataSegment> segments,
                              std::optional<Density> density, Coding coding);

}  // namespace vamoli::optimize
