/*
 * Reduces a photo to a small luma image and scores two such images by the mean SSIM of their 8x8
 * blocks. A sampling plan, computed from the dimensions alone, names the source pixels to use.
 * Decoded pixels and JPEG bytes both go through the same plan and row sampler, which is what keeps
 * the two routes' results equal.
 */
#include "optimize/ssim.h"

#include <algorithm>
#include <cmath>

namespace vamoli::optimize {

namespace {

constexpr double kMaxSide = 1024.0;
constexpr double kC1 = 6.5025;   // (0.01 * 255)^2
constexpr double kC2 = 58.5225;  // (0.03 * 255)^2

// Which source column feeds each output column, and which source row each output row.
struct SamplingPlan {
  std::vector<std::uint32_t> columns;
  std::vector<std::uint32_t> rows;
};

// One scale serves both sides and is never below 1, so small photos are not enlarged. For
// 4000x3000 it is 4000 / 1024 = 3.90625, giving 1024x768 with source columns 0, 3, 7, 11 and so
// on. A very thin side still keeps one sample.
SamplingPlan plan_for(std::uint32_t width, std::uint32_t height) {
  double scale = std::max(std::max(width, height) / kMaxSide, 1.0);
  auto out_side = [&](std::uint32_t side) {
    return static_cast<std::uint32_t>(std::max(std::round(side / scale), 1.0));
  };
  auto sources = [&](std::uint32_t out, std::uint32_t side) {
    std::vector<std::uint32_t> v(out);
    for (std::uint32_t i = 0; i < out; ++i)
      v[i] = std::min(static_cast<std::uint32_t>(std::floor(i * scale)), side - 1);
    return v;
  };
  return {sources(out_side(width), width), sources(out_side(height), height)};
}

std::uint8_t luma(const std::uint8_t* rgb) {
  // The weights add up to 1, so white stays 255; pure red gives 76.245, stored as 76.
  double y = std::round(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
  return static_cast<std::uint8_t>(std::min(y, 255.0));
}

void sample_row(const SamplingPlan& plan, const std::uint8_t* rgb, std::uint8_t* out) {
  for (std::size_t x = 0; x < plan.columns.size(); ++x) out[x] = luma(rgb + std::size_t{plan.columns[x]} * 3);
}

LumaImage empty_for(const SamplingPlan& plan) {
  LumaImage out;
  out.width = static_cast<std::uint32_t>(plan.columns.size());
  out.height = static_cast<std::uint32_t>(plan.rows.size());
  out.samples.resize(std::size_t{out.width} * out.height);
  return out;
}

// Each stride is its own image's row width, so the images may differ in size. The constants keep
// the divisor above zero for black or flat blocks. Flat blocks of 100 and 110 have no variance and
// score 22006.5 / 22106.5, about 0.995.
double block_ssim(const std::uint8_t* x, std::size_t x_stride, const std::uint8_t* y, std::size_t y_stride) {
  // Integer sums are exact; the moments follow as population statistics over 64 samples.
  std::int64_t sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int r = 0; r < 8; ++r, x += x_stride, y += y_stride) {
    for (int c = 0; c < 8; ++c) {
      std::int64_t a = x[c], b = y[c];
      sx += a;
      sy += b;
      sxx += a * a;
      syy += b * b;
      sxy += a * b;
    }
  }
  double mx = sx / 64.0, my = sy / 64.0;
  double vx = sxx / 64.0 - mx * mx;
  double vy = syy / 64.0 - my * my;
  double cxy = sxy / 64.0 - mx * my;
  return (2 * mx * my + kC1) * (2 * cxy + kC2) / ((mx * mx + my * my + kC1) * (vx + vy + kC2));
}

}  // namespace

LumaImage luma_downscale(const RgbImage& image) {
  SamplingPlan plan = plan_for(image.width, image.height);
  LumaImage out = empty_for(plan);
  for (std::size_t y = 0; y < plan.rows.size(); ++y)
    sample_row(plan, image.row(plan.rows[y]), out.samples.data() + y * out.width);
  return out;
}

Result<LumaImage> decode_luma_downscale(ByteView jpeg) {
  SamplingPlan plan;
  LumaImage out;
  // Shared by the row and skip callbacks below; the size callback must have filled the plan before
  // the first row arrives.
  std::size_t next = 0;  // next output row to fill
  auto size = decode_jpeg_rows(
      jpeg,
      [&](std::uint32_t y, const std::uint8_t* rgb) {
        for (; next < plan.rows.size() && plan.rows[next] == y; ++next)
          sample_row(plan, rgb, out.samples.data() + next * out.width);
      },
      [&](ImageSize s) {
        plan = plan_for(s.width, s.height);
        out = empty_for(plan);
      },
      [&](std::uint32_t y) -> std::uint32_t {
        // Only the sampled rows are read; the rows between them are skipped. The rows after the
        // last one are read as usual, so that damage at the end of the data still counts.
        if (next >= plan.rows.size()) return 0;
        // With sampled rows 0, 3, 7, once row 0 is stored and y is 1, this asks to skip 2 rows and
        // land on row 3.
        return plan.rows[next] > y ? plan.rows[next] - y : 0;
      });
  if (!size) return Error{size.error().message};
  return out;
}

double ssim_8x8(const LumaImage& reference, const LumaImage& candidate) {
  std::uint32_t width = std::min(reference.width, candidate.width);
  std::uint32_t height = std::min(reference.height, candidate.height);
  if (height < 8 || width < 8) return 1.0;
  double total = 0;
  std::size_t blocks = 0;
  // Only whole blocks count: at a height of 683, 85 block rows cover 680 lines and the last 3 are
  // ignored. The size check above guarantees at least one block for the division.
  for (std::uint32_t by = 0; by + 8 <= height; by += 8) {
    for (std::uint32_t bx = 0; bx + 8 <= width; bx += 8) {
      total += block_ssim(reference.samples.data() + std::size_t{by} * reference.width + bx, reference.width,
                          candidate.samples.data() + std::size_t{by} * candidate.width + bx, candidate.width);
      ++blocks;
    }
  }
  return total / static_cast<double>(blocks);
}

// The candidate should have its source's dimensions: equal dimensions give equal plans, so the
// samples compared come from the same positions.
Result<double> candidate_ssim(const LumaImage& reference, ByteView candidate) {
  auto luma = decode_luma_downscale(candidate);
  if (!luma) return Error{luma.error().message};
  return ssim_8x8(reference, *luma);
}

}  // namespace vamoli::optimize
