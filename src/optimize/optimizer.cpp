#include "optimize/optimizer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/files.h"
#include "framework/text.h"
#include "optimize/cancellation.h"
#include "optimize/jpeg_codec.h"
#include "optimize/metadata.h"
#include "optimize/ssim.h"

namespace vamoli::optimize {

namespace {

namespace fs = std::filesystem;

Result<Bytes> read_whole_file(const std::string& path) {
  auto fail = [](std::string_view cause) { return Error{fill("Não foi possível ler o arquivo: {}", {cause})}; };
  auto fd = files::open_regular(path);
  if (!fd) return fail(fd.error().message);
  Bytes out;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(files::system_text(errno));
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

// What goes into the output besides the pixels.
struct CarriedMetadata {
  std::vector<MetadataSegment> segments;
  std::optional<Density> density;
};

CarriedMetadata carried_metadata(ByteView input, bool keep) {
  auto all = collect_metadata_segments(input);
  CarriedMetadata out;
  if (keep) {
    out.segments = without_foreign_profile(all);
  } else if (auto orientation = exif_orientation(all); orientation && *orientation != 1) {
    // The pixels stay as stored; without their orientation tag a portrait would turn sideways.
    out.segments.push_back(orientation_segment(*orientation));
  }
  out.density = jfif_density(input);
  if (!out.density) out.density = exif_density(all);
  return out;
}

// The output is the input itself: the same file by its canonical path, named the same way.
bool same_file(const std::string& input, const std::string& output) {
  auto canonical = [](const std::string& p) -> std::optional<fs::path> {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return c;
  };
  return canonical(input) == canonical(output) && fs::path(input) == fs::path(output);
}

}  // namespace

Json OptimizeResult::to_json() const {
  Json out;
  out["originalSize"] = original_size;
  out["newSize"] = new_size;
  out["qualityUsed"] = quality_used;
  out["ssim"] = ssim;
  out["savedBytes"] = saved_bytes;
  out["savedPct"] = saved_pct;
  out["skipped"] = skipped;
  out["outputPath"] = output_path;
  out["width"] = width;
  out["height"] = height;
  return out;
}

Result<QualityChoice> search_quality(int lo, int hi, double target, const std::function<Result<double>(int)>& measure) {
  auto first = measure(hi);
  if (!first) return Error{first.error().message};
  QualityChoice chosen{hi, *first};
  if (chosen.ssim < target) return chosen;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    auto ssim = measure(mid);
    if (!ssim) return Error{ssim.error().message};
    if (*ssim >= target) {
      chosen = {mid, *ssim};
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return chosen;
}

Result<QualityChoice> confirm_quality(int from, int hi, double target, const std::function<Result<double>(int)>& measure) {
  for (int quality = from;; ++quality) {
    auto ssim = measure(quality);
    if (!ssim) return Error{ssim.error().message};
    if (*ssim >= target || quality >= hi) return QualityChoice{quality, *ssim};
  }
}

Result<OptimizeResult> optimize_file(const OptimizeJob& job, const OptimizeHooks& hooks) {
  auto cancelled = [&] { return check_cancelled(job.job_id); };
  if (auto c = cancelled(); !c) return Error{c.error().message};

  auto input = read_whole_file(job.input_path);
  if (!input) return Error{input.error().message};
  auto source = decode_jpeg_rgb(*input);
  if (!source) return Error{source.error().message};
  CarriedMetadata metadata = carried_metadata(*input, job.options.keeps_metadata());
  LumaImage reference = luma_downscale(*source);

  auto encode = [&](int quality, Coding coding) -> Result<Bytes> {
    if (hooks.on_encode) hooks.on_encode(quality);
    if (coding == Coding::Quick) return encode_jpeg(*source, quality, {}, std::nullopt, coding);
    return encode_jpeg(*source, quality, metadata.segments, metadata.density, coding);
  };
  auto measure = [&](int quality, Coding coding, Bytes* keep) -> Result<double> {
    if (auto c = cancelled(); !c) return Error{c.error().message};
    auto candidate = encode(quality, coding);
    if (!candidate) return Error{candidate.error().message};
    if (auto c = cancelled(); !c) return Error{c.error().message};
    auto ssim = candidate_ssim(reference, *candidate);
    if (ssim && keep != nullptr) *keep = std::move(*candidate);
    return ssim;
  };

  Bytes chosen_bytes;
  QualityChoice choice;
  if (job.options.fixed()) {
    int quality = job.options.fixed_quality();
    auto ssim = measure(quality, Coding::Full, &chosen_bytes);
    if (!ssim) return Error{ssim.error().message};
    choice = {quality, *ssim};
  } else {
    // mozjpeg's full encoding (trellis quantisation, scan search) costs several times a quick
    // one on a large photo, so the binary search runs on quick candidates, whose SSIM follows the
    // full one's closely, and only the chosen quality is encoded in full. That candidate is what
    // is written and reported; when its SSIM falls short of the target, the quality steps up.
    int hi = job.options.search_max();
    auto found = search_quality(job.options.search_min(), hi, job.options.target(),
                                [&](int q) { return measure(q, Coding::Quick, nullptr); });
    if (!found) return Error{found.error().message};
    auto confirmed = confirm_quality(found->quality, std::max(hi, found->quality), job.options.target(),
                                     [&](int q) { return measure(q, Coding::Full, &chosen_bytes); });
    if (!confirmed) return Error{confirmed.error().message};
    choice = *confirmed;
  }

  bool output_is_input = same_file(job.input_path, job.output_path);
  if (auto c = cancelled(); !c) return Error{c.error().message};

  OptimizeResult result;
  result.original_size = input->size();
  result.quality_used = choice.quality;
  result.ssim = choice.ssim;
  result.output_path = job.output_path;
  result.width = source->width;
  result.height = source->height;
  if (chosen_bytes.size() < input->size()) {
    if (auto w = write_output_atomic(job.output_path, chosen_bytes, hooks.write_fault); !w) return Error{w.error().message};
    result.new_size = chosen_bytes.size();
    result.saved_bytes = result.original_size - result.new_size;
    result.saved_pct = static_cast<double>(result.saved_bytes) / static_cast<double>(result.original_size) * 100.0;
  } else {
    result.skipped = true;
    result.new_size = result.original_size;
    if (!output_is_input) {
      if (auto w = write_output_atomic(job.output_path, *input, hooks.write_fault); !w) return Error{w.error().message};
    }
  }
  return result;
}

}  // namespace vamoli::optimize
