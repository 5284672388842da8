// libFuzzer target: a page's posted text through the page-message reader, then its arguments
// through the argument extractor with every kind of argument the command table uses. Besides
// crashes and sanitizer reports, it stops on an error text that echoes more than a short prefix.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "command/command.h"
#include "framework/page_message.h"

namespace {

using namespace vamoli;
using lib::ArgKind;

Result<std::any> parse_record(const Json& value) {
  if (!value.is_object()) return lib::invalid_type(value, "struct Record");
  auto name = lib::string_field(value, "name");
  if (!name) return name.error();
  auto note = lib::optional_string_field(value, "note");
  if (!note) return note.error();
  auto size = lib::u32_field(value, "size");
  if (!size) return size.error();
  return std::any(*name);
}

constexpr bool opt = true;
// Required kinds first (the first failing key decides), then everything optional so that the
// later kinds are reached too.
constexpr lib::ArgSpec kRequired[] = {{"s", ArgKind::String}, {"p", ArgKind::Path}, {"b", ArgKind::Bool},
                                      {"n", ArgKind::U16}};
constexpr lib::ArgSpec kOptional[] = {
    {"s", ArgKind::String, opt},         {"p", ArgKind::Path, opt},        {"sl", ArgKind::StringList, opt},
    {"pl", ArgKind::PathList, opt},      {"b", ArgKind::Bool, opt},        {"n", ArgKind::U16, opt},
    {"u32", ArgKind::U32, opt},          {"u64", ArgKind::U64, opt},       {"m", ArgKind::StringMap, opt},
    {"r", ArgKind::Record, opt, &parse_record}, {"rl", ArgKind::RecordList, opt, &parse_record},
    {"c", ArgKind::Channel, opt}};

Result<std::shared_ptr<fw::Channel>> resolve(const Json& value) {
  if (value.is_string() && value.get_ref<const std::string&>().starts_with(fw::kChannelPrefix))
    return std::shared_ptr<fw::Channel>();
  return Error{fw::invalid_channel_text(value)};
}

void extract(std::span<const lib::ArgSpec> args, const Json& payload) {
  const lib::CommandSpec spec{"fuzz_command", lib::RunMode::Inline, args, nullptr};
  auto extracted = lib::extract_args(spec, payload, &resolve);
  // A short prefix of the value, the key, the command name and the fixed wording.
  if (!extracted && extracted.error().message.size() > 512) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = fw::parse_page_message(text);
  if (!message) return 0;
  extract(kRequired, message->args);
  extract(kOptional, message->args);
  return 0;
}
