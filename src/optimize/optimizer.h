#pragma once
// The optimiser's pipeline: decode a JPEG, choose the lowest quality whose mozjpeg re-encoding
// still matches the source by SSIM (or one fixed quality), and write the result only when it is
// smaller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/json.h"
#include "framework/result.h"
#include "optimize/jpeg_codec.h"
#include "optimize/options.h"
#include "optimize/safe_write.h"

namespace vamoli::optimize {

struct OptimizeJob {
  std::string input_path;
  std::string output_path;
  OptimizeOptions options;
  std::optional<std::string> job_id;
};

struct OptimizeResult {
  std::uint64_t original_size = 0;
  std::uint64_t new_size = 0;
  int quality_used = 0;
  double ssim = 0;
  std::uint64_t saved_bytes = 0;
  double saved_pct = 0;
  bool skipped = false;
  std::string output_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  Json to_json() const;
};

struct QualityChoice {
  int quality = 0;
  double ssim = 0;
};

// The binary search over lo..hi: the highest quality first, then halving toward the lowest one
// whose SSIM still reaches the target. measure(q) encodes at q and gives the candidate's SSIM.
Result<QualityChoice> search_quality(int lo, int hi, double target, const std::function<Result<double>(int)>& measure);

// The search runs on quick encodings, the written file is the full one, whose trellis
// quantisation costs a little SSIM. measure(q) encodes fully at q and gives its SSIM: from `from`
// upward, the first quality whose full encoding reaches the target is chosen, or hi when none does.
Result<QualityChoice> confirm_quality(int from, int hi, double target, const std::function<Result<double>(int)>& measure);

// How settle_quality measures a quality: quick(q) a quick encoding's SSIM (the caller keeps those
// the first search measured), probe(q) the SSIM of the full encoding's pixels at less cost (no
// file kept), full(q) the SSIM of the full encoding itself, which the caller keeps.
struct QualityMeasures {
  std::function<Result<double>(int)> quick;
  std::function<Result<double>(int)> probe;
  std::function<Result<double>(int)> full;
};

// The full encodings' SSIM sits a few quality steps below the quick ones' near the target, by an
// amount that depends on the photo. So the full pixels at the searched quality `from` are probed
// first; when they fall short, the gap there (quick SSIM minus full SSIM, both at `from`) tells
// how much more the quick encodings must reach: a second search over from+1..hi aims quick(q) at
// the target plus that gap, and the full encodings step up from its result as confirm_quality
// does. The last full measure is always the chosen quality's.
Result<QualityChoice> settle_quality(int from, int hi, double target, const QualityMeasures& measures);

// Observation points for tests: on_encode runs before every encoding with its quality and coding.
struct OptimizeHooks {
  std::function<void(int quality, Coding coding)> on_encode;
  WriteFault write_fault;
};

// Blocking; runs on the caller's thread and checks the job's cancellation between steps.
Result<OptimizeResult> optimize_file(const OptimizeJob& job, const OptimizeHooks& hooks = {});

}  // namespace vamoli::optimize
