/*
 * Re-encodes a JPEG at a fixed quality, or at a low one whose SSIM against the source still
 * reaches a target, and keeps the result only when it is smaller. optimize_file reads and decodes
 * the input, then gives every candidate to one measuring function that encodes, compares and
 * watches for cancellation. The quality functions know nothing of images: they drive measuring
 * callbacks, first bisecting on quick encodings, then correcting the choice and confirming it in
 * full. The file is written from the buffer of the last full encoding, so that encoding must be
 * the one of the quality reported.
 */
#include "optimize/optimizer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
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
    // A signal interrupted the read before any data came; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(files::system_text(errno));
    // End of file. An empty file gives empty bytes here and is left for the decoder to refuse.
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
    // Kept EXIF data already carries the orientation, so no separate segment is added in this
    // branch.
    out.segments = without_foreign_profile(all);
  } else if (auto orientation = exif_orientation(all); orientation && *orientation != 1) {
    // The pixels stay as stored; without their orientation tag a portrait would turn sideways.
    out.segments.push_back(orientation_segment(*orientation));
  }
  // The density is carried whether or not the metadata is kept; a JFIF header takes precedence
  // over EXIF.
  out.density = jfif_density(input);
  if (!out.density) out.density = exif_density(all);
  return out;
}

// The output is the input itself: the same file by its canonical path, named the same way.
bool same_file(const std::string& input, const std::string& output) {
  auto canonical = [](const std::string& p) -> std::optional<fs::path> {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    // A path that cannot be resolved, such as an output that does not exist yet, becomes nullopt
    // and so differs from an input that can.
    if (ec) return std::nullopt;
    return c;
  };
  // Both tests must hold: "./a.jpg" and "a.jpg" are one file but count as different here, and so
  // does a link to the input.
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

// Bisection for the lowest quality that reaches the target, which relies on SSIM not falling as
// quality rises. With 70 to 78 and success from 73 on, it measures 78, 74, 72 and 73 and returns
// 73.
Result<QualityChoice> search_quality(int lo, int hi, double target, const std::function<Result<double>(int)>& measure) {
  auto first = measure(hi);
  if (!first) return Error{first.error().message};
  QualityChoice chosen{hi, *first};
  // Even the highest quality misses the target, so nothing lower is tried. The caller gets hi with
  // its real SSIM and has to compare that itself.
  if (chosen.ssim < target) return chosen;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    auto ssim = measure(mid);
    if (!ssim) return Error{ssim.error().message};
    if (*ssim >= target) {
      chosen = {mid, *ssim};
      // hi stays equal to the chosen quality throughout, and mid is always below hi, so no quality
      // is measured twice in one search.
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return chosen;
}

// Climbs one step at a time until the target is met or hi is reached. It measures at least once,
// even with from at or above hi, and the quality it returns is the last one measured; the SSIM may
// still be short of the target.
Result<QualityChoice> confirm_quality(int from, int hi, double target, const std::function<Result<double>(int)>& measure) {
  for (int quality = from;; ++quality) {
    auto ssim = measure(quality);
    if (!ssim) return Error{ssim.error().message};
    if (*ssim >= target || quality >= hi) return QualityChoice{quality, *ssim};
  }
}

Result<QualityChoice> settle_quality(int from, int hi, double target, const QualityMeasures& measures) {
  // There is no higher quality to move to, so one full encoding settles it whatever its SSIM.
  if (from >= hi) return confirm_quality(from, from, target, measures.full);
  auto first = measures.probe(from);
  if (!first) return Error{first.error().message};
  // The probe has reached the target, and passing from as both bounds asks for exactly one full
  // encoding.
  if (*first >= target) return confirm_quality(from, from, target, measures.full);
  auto quick_from = measures.quick(from);
  if (!quick_from) return Error{quick_from.error().message};
  // How far quick encoding flatters this image. With a target of 0.95, a quick 0.951 and a probe
  // of 0.947, the gap is 0.004 and the next search aims at 0.954. The floor of zero keeps the
  // target from being lowered when the probe beats the quick result.
  double gap = std::max(*quick_from - *first, 0.0);
  // from has just failed, so the search starts one above it; from < hi holds here, so the range is
  // not empty.
  auto aimed = search_quality(from + 1, hi, target + gap, measures.quick);
  if (!aimed) return Error{aimed.error().message};
  // The gap was measured at another quality and is only an estimate, hence the climb in full
  // encodings from the aimed quality if it still falls short.
  return confirm_quality(aimed->quality, hi, target, measures.full);
}

Result<OptimizeResult> optimize_file(const OptimizeJob& job, const OptimizeHooks& hooks) {
  auto cancelled = [&] { return check_cancelled(job.job_id); };
  // Asked before any work, so a job cancelled while waiting does not even read its file.
  if (auto c = cancelled(); !c) return Error{c.error().message};

  auto input = read_whole_file(job.input_path);
  if (!input) return Error{input.error().message};
  auto source = decode_jpeg_rgb(*input);
  if (!source) return Error{source.error().message};
  CarriedMetadata metadata = carried_metadata(*input, job.options.keeps_metadata());
  // Made once from the decoded source; each candidate is compared with this same reduced image.
  LumaImage reference = luma_downscale(*source);

  // Candidates that are only measured share one buffer; the full encodings go to chosen_bytes,
  // which holds the last of them, the one written.
  Bytes scratch, chosen_bytes;
  // Cancellation is checked on both sides of the encoding, the long step, and its error travels up
  // through the search functions and ends them. Quick candidates go without metadata and density,
  // which do not affect the pixels being compared.
  auto measure = [&](int quality, Coding coding, Bytes& into) -> Result<double> {
    if (auto c = cancelled(); !c) return Error{c.error().message};
    if (hooks.on_encode) hooks.on_encode(quality, coding);
    auto encoded = coding == Coding::Quick
                       ? encode_jpeg_into(into, *source, quality, {}, std::nullopt, coding)
                       : encode_jpeg_into(into, *source, quality, metadata.segments, metadata.density, coding);
    if (!encoded) return Error{encoded.error().message};
    if (auto c = cancelled(); !c) return Error{c.error().message};
    return candidate_ssim(reference, into);
  };

  QualityChoice choice;
  // A fixed quality has no target to meet: it is encoded once in full and its SSIM is only
  // reported.
  if (job.options.fixed()) {
    int quality = job.options.fixed_quality();
    auto ssim = measure(quality, Coding::Full, chosen_bytes);
    if (!ssim) return Error{ssim.error().message};
    choice = {quality, *ssim};
  } else {
    // mozjpeg's full encoding (trellis quantisation, scan search) costs several times a quick
    // one on a large photo, so the binary search runs on quick candidates, whose SSIM follows the
    // full one's closely, and only the chosen quality is encoded in full. That candidate is what
    // is written and reported; when its SSIM falls short of the target, settle_quality aims the
    // quick encodings higher by the gap it measured there.
    int hi = job.options.search_max();
    // settle_quality asks again for the quality the first search ended on, and its second search
    // may revisit others; each successful quick encoding is therefore done once. Failures are not
    // stored.
    std::map<int, double> quick_ssims;
    auto quick = [&](int q) -> Result<double> {
      if (auto known = quick_ssims.find(q); known != quick_ssims.end()) return known->second;
      auto ssim = measure(q, Coding::Quick, scratch);
      if (ssim) quick_ssims.emplace(q, *ssim);
      return ssim;
    };
    auto found = search_quality(job.options.search_min(), hi, job.options.target(), quick);
    if (!found) return Error{found.error().message};
    // The probe writes to scratch and only full encodings touch chosen_bytes. Since
    // confirm_quality returns the last quality it measured, the buffer and the reported choice
    // agree.
    QualityMeasures measures{
        quick,
        [&](int q) { return measure(q, Coding::Trellis, scratch); },
        [&](int q) { return measure(q, Coding::Full, chosen_bytes); },
    };
    auto confirmed = settle_quality(found->quality, std::max(hi, found->quality), job.options.target(), measures);
    if (!confirmed) return Error{confirmed.error().message};
    choice = *confirmed;
  }

  // Settled before anything is written, as writing can create or replace the output path.
  bool output_is_input = same_file(job.input_path, job.output_path);
  // The last point at which a cancellation takes effect; once the write begins, the job runs to
  // its end.
  if (auto c = cancelled(); !c) return Error{c.error().message};

  OptimizeResult result;
  result.original_size = input->size();
  result.quality_used = choice.quality;
  result.ssim = choice.ssim;
  result.output_path = job.output_path;
  result.width = source->width;
  result.height = source->height;
  // Equal size counts as no gain. The strict comparison also keeps the subtraction below from
  // wrapping and the original size above zero: 1,000,000 bytes down to 750,000 gives 250,000
  // saved, 25 percent.
  if (chosen_bytes.size() < input->size()) {
    if (auto w = write_output_atomic(job.output_path, chosen_bytes, hooks.write_fault); !w) return Error{w.error().message};
    result.new_size = chosen_bytes.size();
    result.saved_bytes = result.original_size - result.new_size;
    result.saved_pct = static_cast<double>(result.saved_bytes) / static_cast<double>(result.original_size) * 100.0;
  } else {
    result.skipped = true;
    result.new_size = result.original_size;
    // Under another name the output still receives the original bytes, so outputPath holds a
    // usable image after a skip too. When it is the input itself, the file is left untouched.
    if (!output_is_input) {
      if (auto w = write_output_atomic(job.output_path, *input, hooks.write_fault); !w) return Error{w.error().message};
    }
  }
  return result;
}

}  // namespace vamoli::optimize
