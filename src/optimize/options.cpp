/*
 * Turns a JSON options record into OptimizeOptions and derives the numbers the optimiser works
 * with. Reading checks only types and the u8 range and leaves absent fields empty. Defaults and
 * clamping come later, each time a getter such as search_min() or target() is called, so a stored
 * value may lie outside the range its getter returns.
 */
#include "optimize/options.h"

#include <algorithm>

#include "command/command.h"

namespace vamoli::optimize {

using lib::invalid_type;

namespace {

Result<std::uint8_t> read_u8(const Json& v) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 255) return static_cast<std::uint8_t>(v.get<std::uint64_t>());
  // Whole numbers outside 0..255, such as -1 or 256, are reported with their value; a fraction
  // such as 80.5 falls through to the type error.
  if (v.is_number_integer() || v.is_number_unsigned()) return Error{"invalid value: integer `" + v.dump() + "`, expected u8"};
  return invalid_type(v, "u8");
}

// The fallback serves only an absent field: a stored 0 becomes 1, and 255 becomes 100.
int clamp_quality(std::optional<std::uint8_t> q, int fallback) { return std::clamp<int>(q.value_or(fallback), 1, 100); }

}  // namespace

int OptimizeOptions::fixed_quality() const { return clamp_quality(quality, 82); }
int OptimizeOptions::search_min() const { return clamp_quality(min_quality, 50); }
int OptimizeOptions::search_max() const { return clamp_quality(max_quality, 92); }
double OptimizeOptions::target() const { return std::clamp(ssim_target.value_or(0.99), 0.5, 1.0); }

Result<OptimizeOptions> read_options(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct OptimizeOptions");
  // Keys are read in the order they arrive, as the JSON decoder does; a missing `mode` is
  // reported once the record has been read.
  OptimizeOptions out;
  bool has_mode = false;
  for (const auto& [key, v] : value.items()) {
    // This test precedes the null check, so a null mode is a type error instead of counting as
    // absent.
    if (key == "mode") {
      if (!v.is_string()) return invalid_type(v, "a string");
      out.mode = v.get<std::string>();
      has_mode = true;
    } else if (v.is_null()) {
      continue;
    } else if (key == "ssimTarget") {
      if (!v.is_number()) return invalid_type(v, "f64");
      out.ssim_target = v.get<double>();
    } else if (key == "minQuality" || key == "maxQuality" || key == "quality") {
      auto q = read_u8(v);
      if (!q) return Error{q.error().message};
      (key == "quality" ? out.quality : key == "minQuality" ? out.min_quality : out.max_quality) = *q;
    } else if (key == "keepMetadata") {
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      out.keep_metadata = v.get<bool>();
    }
  }
  if (!has_mode) return Error{"missing field `mode`"};
  return out;
}

}  // namespace vamoli::optimize
