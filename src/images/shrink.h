#pragma once
// Gathers a decoder's pixels straight into the picture that is wanted: a source picture is
// scaled down, keeping its proportions, so that neither side exceeds a long side, by averaging
// the source pixels that fall into each output pixel. Only the output is held, never the source,
// so a decoder's memory follows the pixels actually needed and not the size a header claims.
// Pixels may come in any order (interlaced formats); pixels never given count as black.

#include <cstdint>
#include <vector>

#include "framework/result.h"
#include "images/codec.h"

namespace vamoli::images {

class Shrinker {
 public:
  // Checks the claimed size (no side 0, at most kMaxDecodedPixels) before anything is allocated.
  // long_side 0 keeps the full size.
  static Result<Shrinker> create(std::uint64_t width, std::uint64_t height, std::uint32_t long_side);

  std::uint32_t width() const { return m_src_w; }
  std::uint32_t height() const { return m_src_h; }

  // A whole source row of RGB pixels.
  void add_row(std::uint32_t y, const std::uint8_t* rgb);
  // count RGB pixels of row y, at x0, x0 + step, x0 + 2 step, ...
  void add_pixels(std::uint32_t y, std::uint32_t x0, std::uint32_t step, std::uint32_t count, const std::uint8_t* rgb);

  RgbImage finish() &&;

 private:
  Shrinker(std::uint32_t w, std::uint32_t h, std::uint32_t out_w, std::uint32_t out_h);
  std::uint32_t out_x(std::uint32_t x) const;
  std::uint32_t out_y(std::uint32_t y) const;

  std::uint32_t m_src_w, m_src_h;
  RgbImage m_out;
  bool m_direct;                     // same size: pixels go straight into the output
  std::vector<std::uint32_t> m_sums;  // three per output pixel when scaling
};

}  // namespace vamoli::images
