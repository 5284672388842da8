// Checked argument extraction. nlohmann's own conversions wrap out-of-range integers, truncate
// floats and take booleans for numbers, so every kind is checked here by hand; the causes follow
// the usual JSON decoder wording ("invalid type: ..., expected ...").
#include <stdexcept>

#include "command/command.h"
#include "framework/text.h"

namespace vamoli::lib {

// Builds the text shown in error messages. Scalars carry their value, so 3 reads "integer `3`" and
// true reads "boolean `true`", while arrays and objects give only their kind, which keeps a large
// payload out of the message. Strings go through json_prefix instead of a full dump.
std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + json_prefix(v);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Error invalid_type(const Json& v, std::string_view expected) {
  return Error{"invalid type: " + describe_json(v) + ", expected " + std::string(expected)};
}

namespace {

// The kind is tested first because get<std::string>() throws on any other kind, and a wrong
// argument must come back as an Error.
Result<std::string> as_string(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

// A path holding U+0000 would be cut short where it meets the system and name another file: it is
// refused here, once for every command, before any body sees it.
Result<std::string> as_path(const Json& v) {
  auto s = as_string(v);
  if (s && s->find('\0') != std::string::npos)
    return Error{"invalid value: " + describe_json(v) + ", expected a path without NUL characters"};
  return s;
}

// The item reader is passed in, so StringList and PathList share this loop. The first item that
// fails ends the whole list with that item's message, and an empty array gives an empty vector.
Result<std::vector<std::string>> as_strings(const Json& v, Result<std::string> (*read)(const Json&)) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto s = read(item);
    if (!s) return Error{s.error().message};
    out.push_back(std::move(*s));
  }
  return out;
}

// max is inclusive, and name serves only as the expected type in messages. With max 0xFFFF and
// name "u16", 65535 is returned, 65536 gives "invalid value: integer `65536`, expected u16", and
// 3.0 counts as a float and so gives an invalid type error.
Result<std::uint64_t> as_uint(const Json& v, std::uint64_t max, std::string_view name) {
  // Parsed JSON keeps non-negative integers unsigned, but values built in C++ may hold them signed.
  if (v.is_number_integer()) {
    // The sign must be tested before the cast: a signed -1 turned into std::uint64_t becomes
    // UINT64_MAX, which would pass the range check for u64.
    bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= max
                                       : v.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max;
    if (!fits) return Error{"invalid value: integer `" + v.dump() + "`, expected " + std::string(name)};
    return v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
  }
  return invalid_type(v, name);
}

// Turns one JSON value into the std::any that Args will hold. The exact type stored here is a
// contract with the Args accessors, because std::any_cast does no conversion: changing a stored
// type means changing the accessor that reads it.
Result<std::any> read_value(const ArgSpec& spec, const Json& v, const fw::ChannelResolver& channels) {
  switch (spec.kind) {
    case ArgKind::String:
    case ArgKind::Path: {
      auto s = spec.kind == ArgKind::Path ? as_path(v) : as_string(v);
      if (!s) return Error{s.error().message};
      return std::any(std::move(*s));
    }
    case ArgKind::StringList:
    case ArgKind::PathList: {
      // Both readers have the same signature, so the NUL check of as_path reaches every item of a
      // PathList.
      auto list = as_strings(v, spec.kind == ArgKind::PathList ? &as_path : &as_string);
      if (!list) return Error{list.error().message};
      return std::any(std::move(*list));
    }
    case ArgKind::Bool:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      return std::any(v.get<bool>());
    case ArgKind::U16:
    case ArgKind::U32:
    case ArgKind::U64: {
      // The kind narrows only the accepted range. All three widths are stored as std::uint64_t,
      // which is why the single accessor Args::uint can read each of them.
      auto n = spec.kind == ArgKind::U16   ? as_uint(v, 0xFFFF, "u16")
               : spec.kind == ArgKind::U32 ? as_uint(v, 0xFFFFFFFF, "u32")
                                           : as_uint(v, UINT64_MAX, "u64");
      if (!n) return Error{n.error().message};
      return std::any(*n);
    }
    case ArgKind::StringMap: {
      if (!v.is_object()) return invalid_type(v, "a map");
      std::map<std::string, std::string> out;
      // Only the values need a check, since JSON object keys are strings by definition. One value
      // that is not a string refuses the whole map.
      for (const auto& [k, item] : v.items()) {
        auto s = as_string(item);
        if (!s) return Error{s.error().message};
        out[k] = std::move(*s);
      }
      return std::any(std::move(out));
    }
    case ArgKind::Record:
      // A missing parser is a mistake in the command table, so it throws instead of blaming the
      // caller's argument. The parser's std::any is passed on as it is, so the type it holds must
      // be the T given to Args::record.
      if (spec.parse == nullptr) throw std::logic_error("record argument without a parser");
      return spec.parse(v);
    case ArgKind::RecordList: {
      if (spec.parse == nullptr) throw std::logic_error("record argument without a parser");
      if (!v.is_array()) return invalid_type(v, "a sequence");
      // The list stays a vector of std::any because the record type is known only to the parser.
      // Args::records unwraps the items one by one.
      std::vector<std::any> out;
      out.reserve(v.size());
      for (const auto& item : v) {
        auto r = spec.parse(item);
        if (!r) return Error{r.error().message};
        out.push_back(std::move(*r));
      }
      return std::any(std::move(out));
    }
    case ArgKind::Channel: {
      // An empty resolver means this call has no way to make channels, so a channel argument is
      // refused whatever its value.
      if (!channels) return Error{fw::invalid_channel_text(v)};
      auto ch = channels(v);
      if (!ch) return Error{ch.error().message};
      return std::any(std::move(*ch));
    }
  }
  // Each listed kind returns or throws above, so only a value outside the enumeration gets here.
  throw std::logic_error("unknown argument kind");
}

Error missing_field(std::string_view key) { return Error{fill("missing field `{}`", {key})}; }

Error invalid_args(const CommandSpec& spec, std::string_view key, std::string_view cause) {
  return Error{fill("invalid args `{}` for command `{}`: {}", {key, spec.name, cause})};
}

}  // namespace

// Walks the table's arguments, not the payload's keys, so unknown keys in the payload are ignored.
// A payload that is not an object counts as having no keys: a command with only optional arguments
// still succeeds, and any other fails on its first required one.
Result<Args> extract_args(const CommandSpec& spec, const Json& payload, const fw::ChannelResolver& channels) {
  Args args;
  for (const auto& arg : spec.args) {
    const Json* value = nullptr;
    if (payload.is_object()) {
      auto it = payload.find(arg.key);
      if (it != payload.end()) value = &*it;
    }
    if (value == nullptr) {
      if (arg.optional) continue;
      return invalid_args(spec, arg.key, fill("command {} missing required key {}", {spec.name, arg.key}));
    }
    // Null counts as absent only for optional arguments. A required one goes on to read_value,
    // where a String key answers "invalid type: null, expected a string" instead of the missing
    // key text.
    if (value->is_null() && arg.optional) continue;
    auto read = read_value(arg, *value, channels);
    if (!read) return invalid_args(spec, arg.key, read.error().message);
    args.set(arg.key, std::move(*read));
  }
  return args;
}

// find returns end() on JSON that is not an object, so such a record is reported as a missing
// field and not as a wrong type.
Result<std::string> string_field(const Json& record, std::string_view key) {
  auto it = record.find(key);
  if (it == record.end()) return missing_field(key);
  return as_string(*it);
}

// Absent and null both succeed with an empty optional. An empty string is a given value and is
// kept, and any other kind is an error.
Result<std::optional<std::string>> optional_string_field(const Json& record, std::string_view key) {
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return std::optional<std::string>();
  auto text = as_string(*it);
  if (!text) return Error{text.error().message};
  return std::optional<std::string>(std::move(*text));
}

Result<std::uint32_t> u32_field(const Json& record, std::string_view key) {
  auto it = record.find(key);
  if (it == record.end()) return missing_field(key);
  auto n = as_uint(*it, 0xFFFFFFFF, "u32");
  if (!n) return Error{n.error().message};
  // The cast loses nothing, because as_uint has already refused values above 0xFFFFFFFF.
  return static_cast<std::uint32_t>(*n);
}

// The spec must have at least one argument, because front() on an empty span is undefined.
Error bytes_payload_error(const CommandSpec& spec) {
  auto key = spec.args.front().key;
  return invalid_args(
      spec, key,
      fill("command {} expected a value for key {} but the IPC call used a bytes payload", {spec.name, key}));
}

// Setting a key twice keeps the later value and invalidates references to the earlier one.
void Args::set(std::string_view key, std::any value) { m_values.insert_or_assign(std::string(key), std::move(value)); }

bool Args::has(std::string_view key) const { return m_values.find(key) != m_values.end(); }

// Every typed accessor comes through here, so an absent optional argument also throws. Test it
// with has or use an opt_ accessor. The reference points into this Args and must not outlive it.
const std::any& Args::get(std::string_view key) const {
  auto it = m_values.find(key);
  if (it == m_values.end()) throw std::logic_error("argument not extracted: " + std::string(key));
  return it->second;
}

const std::string& Args::str(std::string_view key) const { return std::any_cast<const std::string&>(get(key)); }

// Returns a copy, which may outlive the Args. Only absence gives nullopt: a present value of
// another type still throws in str.
std::optional<std::string> Args::opt_str(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return str(key);
}

const std::vector<std::string>& Args::strs(std::string_view key) const {
  return std::any_cast<const std::vector<std::string>&>(get(key));
}

bool Args::boolean(std::string_view key) const { return std::any_cast<bool>(get(key)); }

std::optional<bool> Args::opt_bool(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return boolean(key);
}

std::uint64_t Args::uint(std::string_view key) const { return std::any_cast<std::uint64_t>(get(key)); }

std::optional<std::uint64_t> Args::opt_uint(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return uint(key);
}

const std::map<std::string, std::string>& Args::map(std::string_view key) const {
  return std::any_cast<const std::map<std::string, std::string>&>(get(key));
}

std::optional<std::map<std::string, std::string>> Args::opt_map(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return map(key);
}

// The copied pointer shares ownership, so the channel can outlive this Args. There is no optional
// form, so a body with an optional channel must call has first.
std::shared_ptr<fw::Channel> Args::channel(std::string_view key) const {
  return std::any_cast<std::shared_ptr<fw::Channel>>(get(key));
}

}  // namespace vamoli::lib
