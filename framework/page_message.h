#pragma once
// Reading the texts that a page posts through window.ipc. They come from page script, so they are
// read defensively: nesting is bounded (a value 50,000 levels deep would otherwise exhaust a
// stack wherever it is copied, printed or freed), and a lone UTF-16 surrogate, which
// JSON.stringify writes for half an emoji, is read as U+FFFD instead of spoiling the message.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw {

// Deeper than any call, event or plugin payload of the page.
inline constexpr int kMaxPageJsonDepth = 128;

// One JSON text from a page; an error when it does not parse or nests deeper than max_depth.
Result<Json> read_page_json(std::string_view text, int max_depth = kMaxPageJsonDepth);

struct PageMessage {
  std::uint64_t id;
  std::string cmd;
  Json args;  // an object
};

// Reads one posted text; an error for anything that is not a call.
Result<PageMessage> parse_page_message(std::string_view text);

// Reads a posted text that holds one call, or a list of calls the page made in one turn of its
// event loop (posted together, in order). Each entry is a call or the error that it is not.
Result<std::vector<Result<PageMessage>>> parse_page_messages(std::string_view text);

}  // namespace vamoli::fw
