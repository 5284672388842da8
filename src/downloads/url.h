#pragma once
// URLs as the download client reads them. Parsing goes through the same parser that makes the
// request, so the host that the allow-list checks is the host that gets connected to.

#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::downloads {

struct ParsedUrl {
  std::string text;    // the normalised URL that is fetched (no fragment)
  std::string scheme;  // lower case
  std::string host;    // ASCII letters lower-cased; empty when the URL has none
  std::string path;    // as the parser keeps it, percent-encoding unchanged
};

// Parses an absolute URL of any scheme. Spaces, controls and non-ASCII bytes of the path and
// query are percent-encoded, as a browser would send them. The error carries the parser's text.
Result<ParsedUrl> parse_absolute_url(std::string_view text);

// Resolves a reference (a Location header) against an absolute base URL.
Result<std::string> resolve_reference(std::string_view base, std::string_view reference);

}  // namespace vamoli::downloads
