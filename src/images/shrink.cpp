/*
 * Scales a picture down by box averaging while its pixels are still arriving. create settles the
 * output size and whether pixels are copied directly or summed; the add calls map each source
 * position to an output pixel, and finish divides the sums by the number of source pixels that
 * belong there. That number comes from the geometry, not from counting arrivals, so when scaling
 * each source pixel must be given at most once. finish moves the picture out and is therefore the
 * last call on the object.
 */
#include "images/shrink.h"

#include <algorithm>
#include <string>

namespace vamoli::images {

Result<Shrinker> Shrinker::create(std::uint64_t width, std::uint64_t height, std::uint32_t long_side) {
  if (width == 0 || height == 0) return Error{"imagem sem dimensões"};
  // The sides are tested first, so the 64-bit product cannot wrap: two values below 2^32 multiply
  // to less than 2^64.
  if (width > UINT32_MAX || height > UINT32_MAX || width * height > kMaxDecodedPixels)
    return Error{"imagem grande demais (" + std::to_string(width) + "x" + std::to_string(height) + ")"};
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  const std::uint32_t longest = std::max(w, h);
  // A picture that already fits is never enlarged; it takes the direct path.
  if (long_side == 0 || longest <= long_side) return Shrinker(w, h, w, h);
  // The same output size as fit_within gives.
  const auto out_w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((width * long_side + longest / 2) / longest));
  // Adding half of longest rounds to the nearest pixel: 4000x3000 with a long side of 200 gives
  // 200x150. A 5000x4 strip would round to a height of 0, so the result is raised to 1.
  const auto out_h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((height * long_side + longest / 2) / longest));
  return Shrinker(w, h, out_w, out_h);
}

Shrinker::Shrinker(std::uint32_t w, std::uint32_t h, std::uint32_t out_w, std::uint32_t out_h)
    : m_src_w(w), m_src_h(h), m_direct(out_w == w && out_h == h) {
  m_out.width = out_w;
  m_out.height = out_h;
  m_out.pixels.assign(std::size_t{out_w} * out_h * 3, 0);
  // A sum never overflows: an output pixel gathers at most 400 M / 64 source pixels (the
  // smallest long side asked for is 64), each at most 255.
  if (!m_direct) m_sums.assign(m_out.pixels.size(), 0);
}

// Rounds down, so neighbouring source columns share an output column: from 10 columns to 4,
// columns 0-2 go to 0, 3-4 to 1, 5-7 to 2 and 8-9 to 3. The product needs 64 bits.
std::uint32_t Shrinker::out_x(std::uint32_t x) const {
  return static_cast<std::uint32_t>(std::uint64_t{x} * m_out.width / m_src_w);
}

std::uint32_t Shrinker::out_y(std::uint32_t y) const {
  return static_cast<std::uint32_t>(std::uint64_t{y} * m_out.height / m_src_h);
}

void Shrinker::add_row(std::uint32_t y, const std::uint8_t* rgb) { add_pixels(y, 0, 1, m_src_w, rgb); }

void Shrinker::add_pixels(std::uint32_t y, std::uint32_t x0, std::uint32_t step, std::uint32_t count,
                          const std::uint8_t* rgb) {
  // Rows and columns beyond the size given to create are dropped, so a decoder that delivers too
  // much cannot write outside the buffers.
  if (y >= m_src_h) return;
  for (std::uint32_t i = 0; i < count; ++i, rgb += 3) {
    // Computed in 64 bits, so a large step cannot wrap round to a valid column.
    const std::uint64_t x = x0 + std::uint64_t{i} * step;
    if (x >= m_src_w) break;
    if (m_direct) {
      std::uint8_t* o = &m_out.pixels[(std::size_t{y} * m_src_w + x) * 3];
      o[0] = rgb[0], o[1] = rgb[1], o[2] = rgb[2];
    } else {
      std::uint32_t* s = &m_sums[(std::size_t{out_y(y)} * m_out.width + out_x(static_cast<std::uint32_t>(x))) * 3];
      s[0] += rgb[0], s[1] += rgb[1], s[2] += rgb[2];
    }
  }
}

RgbImage Shrinker::finish() && {
  if (m_direct) return std::move(m_out);
  // How many source columns (rows) fall into each output column (row).
  std::vector<std::uint32_t> cols(m_out.width, 0), rows(m_out.height, 0);
  for (std::uint32_t ox = 0; ox < m_out.width; ++ox) {
    // The first source column that out_x maps to ox is ox * m_src_w / m_out.width rounded up. For
    // 10 columns to 4 the boundaries are 0, 3, 5, 8 and 10, giving counts 3, 2, 3 and 2. This must
    // stay in step with the rounding in out_x and out_y.
    const auto first = (std::uint64_t{ox} * m_src_w + m_out.width - 1) / m_out.width;
    const auto next = (std::uint64_t{ox + 1} * m_src_w + m_out.width - 1) / m_out.width;
    cols[ox] = static_cast<std::uint32_t>(next - first);
  }
  for (std::uint32_t oy = 0; oy < m_out.height; ++oy) {
    const auto first = (std::uint64_t{oy} * m_src_h + m_out.height - 1) / m_out.height;
    const auto next = (std::uint64_t{oy + 1} * m_src_h + m_out.height - 1) / m_out.height;
    rows[oy] = static_cast<std::uint32_t>(next - first);
  }
  for (std::uint32_t oy = 0; oy < m_out.height; ++oy)
    for (std::uint32_t ox = 0; ox < m_out.width; ++ox) {
      // Adding n / 2 below rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
      const std::uint64_t n = std::uint64_t{cols[ox]} * rows[oy];
      const std::size_t at = (std::size_t{oy} * m_out.width + ox) * 3;
      for (int c = 0; c < 3; ++c)
        m_out.pixels[at + c] = n == 0 ? 0 : static_cast<std::uint8_t>((m_sums[at + c] + n / 2) / n);
    }
  // Frees the sums, which take four times the bytes of the output pixels.
  m_sums = {};
  return std::move(m_out);
}

}  // namespace vamoli::images
