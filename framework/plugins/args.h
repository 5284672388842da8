#pragma once
// Checked readers of a plugin command's JSON arguments. Every failure is the framework's
// "invalid args `KEY` for command `COMMAND`: WHY" text, so the page sees which key was wrong.
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/invoke.h"
#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw::plugins {

// The arguments object of a call; an empty object for a raw-bytes payload.
const Json& args_of(const InvokeRequest& request);

Error bad_arg(std::string_view command, std::string_view key, std::string_view why);

// Readers of one key of an object. A key that is absent or null is missing: an error for the
// required readers, nullopt for the optional ones.
Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<std::string>> opt_string_arg(const Json& args, std::string_view command, std::string_view key);
Result<std::uint64_t> id_arg(const Json& args, std::string_view command, std::string_view key);
Result<bool> bool_arg(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<bool>> opt_bool_arg(const Json& args, std::string_view command, std::string_view key);
Result<std::int32_t> int32_arg(const Json& args, std::string_view command, std::string_view key);

// A window dimension in logical pixels: a finite number from 1 to 32767 (X11's limit), rounded to
// the nearest whole pixel.
Result<int> size_arg(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<int>> opt_size_arg(const Json& args, std::string_view command, std::string_view key);

}  // namespace vamoli::fw::plugins
