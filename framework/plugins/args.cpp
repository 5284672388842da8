/*
 * Reads single keys from a command's JSON arguments and turns each mismatch into an error that
 * names the key and the command. One lookup treats an absent key, a null and arguments that are no
 * object alike, as no value. The optional readers pass that on as an empty optional; the required
 * string, boolean and size readers call their optional twin and turn the empty case into an error,
 * while the two integer readers use the lookup directly.
 */
#include "framework/plugins/args.h"

#include <cmath>
#include <limits>

#include "framework/text.h"

namespace vamoli::fw::plugins {

namespace {

// The pointer leads into args, so it is good only while args lives unchanged.
const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it != args.end() && !it->is_null() ? &*it : nullptr;
}

Error missing(std::string_view command, std::string_view key) {
  return bad_arg(command, key, fill("command {} missing required key {}", {command, key}));
}

}  // namespace

const Json& args_of(const InvokeRequest& request) {
  // Static, because the function returns a reference that must outlive the call.
  static const Json empty = Json::object();
  if (const Json* json = std::get_if<Json>(&request.payload)) return *json;
  return empty;
}

Error bad_arg(std::string_view command, std::string_view key, std::string_view why) {
  return Error{fill("invalid args `{}` for command `{}`: {}", {key, command, why})};
}

Result<std::optional<std::string>> opt_string_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return bad_arg(command, key, "expected a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key) {
  auto value = opt_string_arg(args, command, key);
  // Two layers are tested in turn: the result fails on a wrong type, and the optional inside it is
  // empty when the key is missing.
  if (!value) return Error{value.error()};
  if (!*value) return missing(command, key);
  return std::move(**value);
}

Result<std::uint64_t> id_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return missing(command, key);
  // A non-negative integer may arrive held as a signed one.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  // Negative integers end here, and so does 3.0, which JSON reading holds as a floating-point
  // number.
  return bad_arg(command, key, "expected a non-negative integer");
}

Result<std::optional<bool>> opt_bool_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return std::optional<bool>();
  if (!value->is_boolean()) return bad_arg(command, key, "expected a boolean");
  return std::optional<bool>(value->get<bool>());
}

Result<bool> bool_arg(const Json& args, std::string_view command, std::string_view key) {
  auto value = opt_bool_arg(args, command, key);
  if (!value) return Error{value.error()};
  if (!*value) return missing(command, key);
  return **value;
}

Result<std::int32_t> int32_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return missing(command, key);
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Compared while still unsigned and 64 bits wide; narrowed first, 4294967295 would turn into -1
  // and pass.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax))
    return static_cast<std::int32_t>(value->get<std::uint64_t>());
  // An unsigned value also counts as an integer, so it is excluded here: one that failed the test
  // above could wrap when read as signed, as 18446744073709551615 would to -1.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    auto n = value->get<std::int64_t>();
    if (n >= kMin && n <= kMax) return static_cast<std::int32_t>(n);
  }
  return bad_arg(command, key, "expected a 32-bit integer");
}

Result<std::optional<int>> opt_size_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find(args, key);
  if (value == nullptr) return std::optional<int>();
  if (!value->is_number()) return bad_arg(command, key, "expected a number");
  // The limits are those of the rounded result: 0.5 becomes 1 and 32767.4 becomes 32767, while 0.4
  // would give 0 and 32767.5 would give 32768.
  double n = value->get<double>();
  // Checked before rounding: lround of a value outside long's range is undefined.
  if (!std::isfinite(n) || n < 0.5 || n >= 32767.5)
    return bad_arg(command, key, "expected a size from 1 to 32767 pixels");
  return std::optional<int>(static_cast<int>(std::lround(n)));
}

Result<int> size_arg(const Json& args, std::string_view command, std::string_view key) {
  auto value = opt_size_arg(args, command, key);
  if (!value) return Error{value.error()};
  if (!*value) return missing(command, key);
  return **value;
}

}  // namespace vamoli::fw::plugins
