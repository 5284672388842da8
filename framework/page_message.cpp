/*
 * Turns text posted by a page into calls in stages: one pass over the raw text bounds the nesting
 * and repairs lone surrogates, the JSON reader parses the result, and each value is then checked
 * for an id, a command name and arguments. The depth check has to come before parsing, since a
 * parsed value would already be nested that deep. A fault in the text fails the whole read, while
 * a bad entry of a list becomes an error in its own place.
 */
#include "framework/page_message.h"

namespace vamoli::fw {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at text[at] (the backslash), or -1.
int escaped_unit(std::string_view text, std::size_t at) {
  // Also gives -1 for a position past the end, so a caller may probe beyond the text.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int d = hex_digit(text[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One pass over the text: measures the nesting outside strings and replaces escapes of lone
// surrogates with "\ufffd". Anything else malformed is left for the JSON reader to refuse.
Result<std::string> prepare(std::string_view text, int max_depth) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '{' || c == '[') {
        if (++depth > max_depth) return Error{"nested too deeply"};
      } else if (c == '}' || c == ']') {
        // A stray closer can take the count below zero, but the parser stops at that closer, so
        // nesting after it is never built.
        --depth;
      } else if (c == '"') {
        in_string = true;
      }
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out.push_back(c);
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit < 0) {  // a two-character escape such as \" or \\ (or a broken one)
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
      out.append(text.substr(i, 12));
      i += 11;
      continue;
    }
    out.append(is_high(unit) || is_low(unit) ? std::string_view("\\ufffd") : text.substr(i, 6));
    i += 5;
  }
  return out;
}

}  // namespace

Result<Json> read_page_json(std::string_view text, int max_depth) {
  auto prepared = prepare(text, max_depth);
  if (!prepared) return prepared.error();
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
  auto json = Json::parse(*prepared, nullptr, false);
  if (json.is_discarded()) return Error{"not JSON"};
  return json;
}

namespace {

Result<PageMessage> message_of(Json& json) {
  if (!json.is_object()) return Error{"not a JSON object"};
  auto id = json.find("id");
  auto cmd = json.find("cmd");
  // The parser holds non-negative integers as unsigned, so -1, 1.0 and "1" are all refused.
  if (id == json.end() || !id->is_number_unsigned()) return Error{"no call id"};
  if (cmd == json.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return Error{"no command name"};
  PageMessage message{id->get<std::uint64_t>(), cmd->get<std::string>(), Json::object()};
  if (auto args = json.find("args"); args != json.end() && !args->is_null()) {
    if (!args->is_object()) return Error{"arguments are not an object"};
    message.args = std::move(*args);
  }
  return message;
}

}  // namespace

Result<PageMessage> parse_page_message(std::string_view text) {
  auto read = read_page_json(text);
  if (!read) return Error{"not a JSON object: " + read.error().message};
  return message_of(*read);
}

Result<std::vector<Result<PageMessage>>> parse_page_messages(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '[') {
    auto one = parse_page_message(text);
    if (!one) return one.error();
    std::vector<Result<PageMessage>> out;
    out.push_back(std::move(one));
    return out;
  }
  // The list adds one level around calls that may each nest as deep as a call alone.
  auto read = read_page_json(text, kMaxPageJsonDepth + 1);
  if (!read) return Error{"not a list of calls: " + read.error().message};
  std::vector<Result<PageMessage>> out;
  out.reserve(read->size());
  for (auto& entry : *read) out.push_back(message_of(entry));
  return out;
}

}  // namespace vamoli::fw
