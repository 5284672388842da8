/*
 * Checks how a JSON payload becomes typed arguments: find_command picks the command's entry in the
 * table, and extract_args walks that entry's keys and stops at the first one that fails. Most
 * tests feed one bad value and compare the whole error text, so a change of wording counts as a
 * failure. Others pin down the table itself and go through every path argument it declares.
 */
#include <gtest/gtest.h>

#include "command/command.h"
#include "framework/invoke.h"
#include "lib/command_table.h"

namespace vamoli::lib {
namespace {

// An unknown command throws, so a misspelt name in a test cannot pass for a refused payload. No
// channel resolver is given; tests of channel arguments call extract_args themselves.
Result<Args> extract(std::string_view command, const Json& payload) {
  const CommandSpec* spec = find_command(command);
  if (spec == nullptr) throw std::logic_error("no such command");
  return extract_args(*spec, payload, nullptr);
}

std::string error_of(std::string_view command, const char* payload) {
  auto args = extract(command, Json::parse(payload));
  return args ? std::string("(accepted)") : args.error().message;
}

// The page's commands, and develop_raw_to_cache, which hands a RAW development to the page as a
// file of the preview folder rather than as a data URL.
TEST(CommandTable, HasThirtyEightCommandsInFiveModes) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 38u);
  int inline_ = 0, serial = 0, window = 0, async = 0, blocking = 0;
  for (const auto& spec : table) {
    EXPECT_GE(spec.name.size(), 8u);
    EXPECT_LE(spec.name.size(), 23u);
    switch (spec.mode) {
      case RunMode::Inline: ++inline_; break;
      case RunMode::Serial: ++serial; break;
      case RunMode::Window: ++window; break;
      case RunMode::Async: ++async; break;
      case RunMode::AsyncBlocking: ++blocking; break;
    }
  }
  // The sums cover the table: 5 + 15 + 18 = 38. Serial and window commands are counted together,
  // so moving one between those two modes passes here. The 18 include the 5 blocking ones, which
  // leaves 13 plain async commands.
  EXPECT_EQ(inline_, 5);
  EXPECT_EQ(serial + window, 15);
  EXPECT_EQ(async + blocking, 18);
  EXPECT_EQ(blocking, 5);
}

// Near misses: another case, a missing last letter, a trailing space and the empty name. A prefix
// or trimmed comparison would accept some of them.
TEST(CommandTable, MatchesWholeNamesCaseSensitively) {
  EXPECT_NE(find_command("log_line"), nullptr);
  EXPECT_EQ(find_command("Log_line"), nullptr);
  EXPECT_EQ(find_command("log_lin"), nullptr);
  EXPECT_EQ(find_command("log_line "), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

TEST(ArgExtraction, RefusesWithTheFrameworkTexts) {
  struct Case {
    const char* command;
    const char* payload;
    const char* want;
  };
  // Values are not converted to fit: 70000 is over the u16 limit of 65535, 5.7 is not rounded and
  // "10" is not read as a number. A null for a required key is a wrong type, not a missing key. A
  // bad element in a list or map is reported under the argument's key, without its position.
  for (auto [command, payload, want] : std::initializer_list<Case>{
           {"syno_logout", R"({"host":"h","port":1,"https":true,"sid":"s"})",
            "invalid args `allowInvalidCert` for command `syno_logout`: command syno_logout missing required key "
            "allowInvalidCert"},
           {"syno_login", R"({"host":"h","port":70000,"https":true,"account":"a","password":"p","allowInvalidCert":false})",
            "invalid args `port` for command `syno_login`: invalid value: integer `70000`, expected u16"},
           {"net_matrix", R"({"url":"u","repeticoes":-1})",
            "invalid args `repeticoes` for command `net_matrix`: invalid value: integer `-1`, expected u32"},
           {"net_matrix", R"({"url":"u","repeticoes":5.7})",
            "invalid args `repeticoes` for command `net_matrix`: invalid type: floating point `5.7`, expected u32"},
           {"net_probe", R"({"url":"u","timeoutMs":true})",
            "invalid args `timeoutMs` for command `net_probe`: invalid type: boolean `true`, expected u64"},
           {"net_probe", R"({"url":"u","timeoutMs":"10"})",
            "invalid args `timeoutMs` for command `net_probe`: invalid type: string \"10\", expected u64"},
           {"log_line", R"({"escopo":null,"mensagem":"m"})",
            "invalid args `escopo` for command `log_line`: invalid type: null, expected a string"},
           {"expand_dropped_paths", R"({"paths":["a",3],"exts":[]})",
            "invalid args `paths` for command `expand_dropped_paths`: invalid type: integer `3`, expected a string"},
           {"api_fetch", R"({"method":"GET","url":"u","headers":{"a":1}})",
            "invalid args `headers` for command `api_fetch`: invalid type: integer `1`, expected a string"},
           // The first failing key in table order decides.
           {"syno_fetch_original", R"({"host":"h","port":1,"https":true,"allowInvalidCert":true,"path":"p"})",
            "invalid args `account` for command `syno_fetch_original`: command syno_fetch_original missing required "
            "key account"},
           {"syno_login", R"({"port":"x"})",
            "invalid args `host` for command `syno_login`: command syno_login missing required key host"},
       }) {
    SCOPED_TRACE(std::string(command) + " " + payload);
    EXPECT_EQ(error_of(command, payload), want);
  }
}

TEST(ArgExtraction, OptionalKeysAbsentOrNullAreNotGiven) {
  // For an optional key, null counts the same as leaving it out, while the required escopo above
  // refuses null.
  auto args = extract("net_probe", Json::parse(R"({"url":"http://x","timeoutMs":null})"));
  ASSERT_TRUE(args.ok());
  EXPECT_EQ(args->str("url"), "http://x");
  EXPECT_FALSE(args->opt_uint("timeoutMs"));
  EXPECT_FALSE(args->opt_bool("http1Only"));

  // 65535 is the largest port that fits, and the unknown key "extra" is ignored rather than
  // refused.
  auto bounds = extract("syno_logout", Json::parse(R"({"host":"h","port":65535,"https":false,
      "allowInvalidCert":true,"sid":"s","extra":1})"));
  ASSERT_TRUE(bounds.ok());
  EXPECT_EQ(bounds->uint("port"), 65535u);
  EXPECT_TRUE(bounds->boolean("allowInvalidCert"));
}

TEST(ArgExtraction, IntegersBuiltInCodeAreCheckedLikeParsedOnes) {
  // Json built in C++ holds a positive int as a signed integer; it must still be accepted.
  auto args = extract("net_matrix", Json{{"url", "u"}, {"repeticoes", 3}});
  ASSERT_TRUE(args.ok()) << args.error().message;
  EXPECT_EQ(args->uint("repeticoes"), 3u);
  // u32_field reads a field inside a record, so its texts carry no command or argument name; the
  // caller has to add that context.
  EXPECT_EQ(u32_field(Json{{"n", 7}}, "n").value(), 7u);
  EXPECT_EQ(u32_field(Json{{"n", -1}}, "n").error().message, "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(u32_field(Json::object(), "n").error().message, "missing field `n`");
}

TEST(ArgExtraction, BytesPayloadNamesTheFirstKey) {
  // A bytes payload has no keys to look up, so the error blames the first key the command
  // declares.
  EXPECT_EQ(bytes_payload_error(*find_command("secret_set")).message,
            "invalid args `key` for command `secret_set`: command secret_set expected a value for key key but the "
            "IPC call used a bytes payload");
}

TEST(ArgExtraction, ChannelNeedsTheChannelType) {
  const CommandSpec* spec = find_command("download_image");
  // The resolver supplies only the inner text; extract_args puts the argument and command names in
  // front of it.
  auto refuse = [](const Json& v) -> Result<std::shared_ptr<fw::Channel>> { return Error{fw::invalid_channel_text(v)}; };
  auto args = extract_args(*spec, Json::parse(R"({"url":"u","onProgress":5})"), refuse);
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error().message,
            "invalid args `onProgress` for command `download_image`: invalid channel value `5`, expected a string in "
            "the `__CHANNEL__:ID` format");
}

// A JSON string may hold U+0000: a path cut there named another file (an existing notes.txt was
// replaced by JPEG data). Every path argument of the table refuses it in one place.
TEST(ArgExtraction, EveryPathArgumentRefusesNul) {
  // The NUL is added as a single character, because a literal containing it would be cut there on
  // conversion to a string.
  const std::string nul_path = std::string("/tmp/notes.txt") + '\0' + ".jpg";
  // A valid value for each kind that may come before a path in the table.
  auto sound = [](ArgKind kind) -> Json {
    switch (kind) {
      case ArgKind::Bool: return false;
      case ArgKind::U16:
      case ArgKind::U32:
      case ArgKind::U64: return 1;
      case ArgKind::StringList:
      case ArgKind::PathList:
      case ArgKind::RecordList: return Json::array();
      case ArgKind::StringMap: return Json::object();
      default: return "/tmp/a";
    }
  };
  int path_args = 0;
  for (const auto& spec : command_table()) {
    // Extraction stops at the first bad key, so the payload is filled in table order with values
    // that pass. When a path's turn comes, everything before it is valid and the error can only be
    // about that path. Keys after it may still be missing, since they are not reached.
    Json payload = Json::object();
    for (const auto& arg : spec.args) {
      if (arg.kind != ArgKind::Path && arg.kind != ArgKind::PathList) {
        payload[std::string(arg.key)] = sound(arg.kind);
        continue;
      }
      ++path_args;
      SCOPED_TRACE(std::string(spec.name) + " " + std::string(arg.key));
      Json call = payload;
      // In a list the bad path comes second, so checking only the first element would not be
      // enough.
      call[std::string(arg.key)] = arg.kind == ArgKind::Path ? Json(nul_path) : Json::array({"/tmp/a.jpg", nul_path});
      auto args = extract_args(spec, call, nullptr);
      ASSERT_FALSE(args.ok());
      EXPECT_EQ(args.error().message,
                "invalid args `" + std::string(arg.key) + "` for command `" + std::string(spec.name) +
                    "`: invalid value: string \"/tmp/notes.txt\\u0000.jpg\", expected a path without NUL characters");
      // The tested path now gets a valid value (a plain string or an empty list), so a second path
      // of the same command can be reached.
      payload[std::string(arg.key)] = sound(arg.kind);
    }
  }
  // Every key that names a file or folder, the NAS paths included.
  EXPECT_EQ(path_args, 22);
}

// A 10 MB value of the wrong type was echoed whole into the message, and a deep one was printed
// recursively. Texts now show a short prefix of a string and nothing of a container.
TEST(ArgExtraction, ErrorTextsEchoOnlyAShortPrefix) {
  // Unlike error_of, this takes a built Json value, so large payloads need no parsing, and an
  // optional resolver for channel arguments.
  auto message = [](std::string_view command, const Json& payload, const fw::ChannelResolver& channels = nullptr) {
    auto args = extract_args(*find_command(command), payload, channels);
    return args ? std::string("(accepted)") : args.error().message;
  };
  const std::string big(10 << 20, 'a');
  // Of the 10 MiB only 64 bytes are shown; the ellipsis stands after the closing quote to mark the
  // cut.
  EXPECT_EQ(message("net_probe", Json{{"url", "u"}, {"timeoutMs", big}}),
            "invalid args `timeoutMs` for command `net_probe`: invalid type: string \"" + std::string(64, 'a') +
                "\"…, expected u64");
  // A cut never splits a character.
  EXPECT_EQ(message("net_probe", Json{{"url", "u"}, {"timeoutMs", std::string(63, 'a') + "çç"}}),
            "invalid args `timeoutMs` for command `net_probe`: invalid type: string \"" + std::string(63, 'a') +
                "\"…, expected u64");

  // A hundred arrays nested in each other. The expected text has only one pair of brackets, so the
  // depth of a value cannot affect the message.
  const Json deep = Json::parse(std::string(100, '[') + std::string(100, ']'));
  auto refuse = [](const Json& v) -> Result<std::shared_ptr<fw::Channel>> { return Error{fw::invalid_channel_text(v)}; };
  EXPECT_EQ(message("download_image", Json{{"url", "u"}, {"onProgress", deep}}, refuse),
            "invalid args `onProgress` for command `download_image`: invalid channel value `[…]`, expected a string in "
            "the `__CHANNEL__:ID` format");
  // A string given as a channel is shortened by the same 64-byte rule, and keeps its quotes inside
  // the backticks.
  EXPECT_EQ(message("download_image", Json{{"url", "u"}, {"onProgress", big}}, refuse),
            "invalid args `onProgress` for command `download_image`: invalid channel value `\"" + std::string(64, 'a') +
                "\"…`, expected a string in the `__CHANNEL__:ID` format");
}

}  // namespace
}  // namespace vamoli::lib
