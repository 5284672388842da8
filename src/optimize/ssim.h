#pragma once
// The similarity measure that picks the quality: a luma image of at most 1024 pixels on its
// longer side, sampled from the photo, compared block by block. Pure functions; any thread.

#include <cstdint>
#include <vector>

#include "framework/result.h"
#include "optimize/jpeg_codec.h"

namespace vamoli::optimize {

struct LumaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> samples;  // width * height, rows top to bottom
};

// Nearest-neighbour reduction to at most 1024 pixels on the longer side, then luma per pixel.
LumaImage luma_downscale(const RgbImage& image);

// The same luma image straight from JPEG bytes, decoded row by row without keeping the photo.
// Equal to luma_downscale(decode_jpeg_rgb(jpeg)), with the same messages.
Result<LumaImage> decode_luma_downscale(ByteView jpeg);

// Mean SSIM of the non-overlapping 8x8 blocks of the common top-left region. 1.0 when the region
// is less than 8 pixels high or wide.
double ssim_8x8(const LumaImage& reference, const LumaImage& candidate);

// SSIM of a candidate JPEG against the reference luma image of its source.
Result<double> candidate_ssim(const LumaImage& reference, ByteView candidate);

}  // namespace vamoli::optimize
