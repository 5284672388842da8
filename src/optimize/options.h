#pragma once
// The optimiser's options record as the page sends it, and the settings derived from it.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::optimize {

struct OptimizeOptions {
  std::string mode;  // "fixed" selects one quality; anything else the SSIM search
  std::optional<double> ssim_target;
  std::optional<std::uint8_t> min_quality;
  std::optional<std::uint8_t> max_quality;
  std::optional<std::uint8_t> quality;
  std::optional<bool> keep_metadata;

  bool fixed() const { return mode == "fixed"; }
  bool keeps_metadata() const { return keep_metadata.value_or(true); }
  int fixed_quality() const;
  int search_min() const;
  int search_max() const;
  double target() const;
};

// Reads the record; unknown keys are ignored, and null counts as absent. A bad record gets the
// JSON decoder's description ("missing field `mode`", "invalid value: integer `256`, expected u8").
Result<OptimizeOptions> read_options(const Json& value);

}  // namespace vamoli::optimize
