#pragma once
// The program's command interface: the argument kinds of the command table, the checked values
// a body reads, and the body signature. Each feature module declares its bodies in its own
// commands.h; src/lib/command_table.cpp lists them.

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/channel.h"
#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw {
class AssetScope;
}

namespace vamoli::lib {

// Every body answers its JSON value or one Portuguese message.
using Answer = Result<Json>;

// Path and PathList are strings that name files or folders (read with Args::str and Args::strs);
// one holding U+0000 is refused as a type error.
enum class ArgKind { String, Path, StringList, PathList, Bool, U16, U32, U64, Record, RecordList, StringMap, Channel };

// Parses one record object; on failure the error's message is the decoder's description, which
// the dispatcher wraps in the "invalid args" text.
using RecordParser = Result<std::any> (*)(const Json& value);

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  bool optional = false;
  RecordParser parse = nullptr;  // Record and RecordList only
};

// The extracted arguments of one call. An optional argument that was absent or null is not
// present. Accessors of a missing or differently typed key throw std::logic_error: that is a
// fault of the table, not of the page.
class Args {
 public:
  void set(std::string_view key, std::any value);

  bool has(std::string_view key) const;
  const std::string& str(std::string_view key) const;
  std::optional<std::string> opt_str(std::string_view key) const;
  const std::vector<std::string>& strs(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  std::uint64_t uint(std::string_view key) const;  // u16, u32 and u64 alike
  std::optional<std::uint64_t> opt_uint(std::string_view key) const;
  const std::map<std::string, std::string>& map(std::string_view key) const;
  std::optional<std::map<std::string, std::string>> opt_map(std::string_view key) const;
  std::shared_ptr<fw::Channel> channel(std::string_view key) const;

  template <class T>
  const T& record(std::string_view key) const {
    return std::any_cast<const T&>(get(key));
  }
  template <class T>
  std::vector<T> records(std::string_view key) const {
    std::vector<T> out;
    for (const auto& item : std::any_cast<const std::vector<std::any>&>(get(key)))
      out.push_back(std::any_cast<const T&>(item));
    return out;
  }

 private:
  const std::any& get(std::string_view key) const;
  std::map<std::string, std::any, std::less<>> m_values;
};

struct CommandCall {
  std::string_view command;
  Args args;
  // Label of the calling window; empty when the caller is not a webview of a window.
  std::optional<std::string> window_label;
  fw::AssetScope* asset_scope = nullptr;
};

using Body = Answer (*)(CommandCall& call);

// Inline: in the dispatcher. Serial: one at a time, in arrival order, on the serial worker (the
// table's "synchronous"). Window: on the GTK main thread. Async: on the worker pool.
// AsyncBlocking: read on the worker pool, run on the blocking pool.
enum class RunMode { Inline, Serial, Window, Async, AsyncBlocking };

struct CommandSpec {
  std::string_view name;
  RunMode mode;
  std::span<const ArgSpec> args;
  Body body;
  // AsyncBlocking only: the body's message when its blocking work fails to complete ("{}" is
  // the failure's text).
  std::string_view blocking_failure = {};
};

// Reads the arguments of spec from a JSON payload, in table order; the first failing key decides.
Result<Args> extract_args(const CommandSpec& spec, const Json& payload, const fw::ChannelResolver& channels);
// The answer to a call whose payload was raw bytes: the first key cannot be read.
Error bytes_payload_error(const CommandSpec& spec);

// The JSON decoder's wording for a value of the wrong kind: "invalid type: integer `3`, expected
// a string". Record parsers use it so that every argument failure reads alike.
std::string describe_json(const Json& value);
Error invalid_type(const Json& value, std::string_view expected);

// Fields of a record object, with the same wording ("missing field `codec`", "invalid value:
// integer `-1`, expected u32"). An optional field that is absent or null is not given.
Result<std::string> string_field(const Json& record, std::string_view key);
Result<std::optional<std::string>> optional_string_field(const Json& record, std::string_view key);
Result<std::uint32_t> u32_field(const Json& record, std::string_view key);


}  // namespace vamoli::lib
