/*
 * Parses, normalises and resolves URLs with libcurl's URL handle. A parsed URL has its outer
 * blanks trimmed, then its fragment removed, its host lower-cased and its path and query
 * percent-encoded; these changes are written back into the handle, and the full text is read from
 * it last so that text and parts agree. Resolving a reference uses the same parser but returns the
 * joined URL without that normalisation.
 */
#include "downloads/url.h"

#include <curl/curl.h>

#include <memory>

namespace vamoli::downloads {

namespace {

// Ties the handle to a unique_ptr, so that every early return of an error also frees it.
struct UrlFree {
  void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

// The first flag accepts schemes that libcurl cannot fetch, leaving the choice of scheme to the
// caller. The second lets spaces through the parser, so that encode_unsafe can turn them into %20.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // A part that the URL lacks comes back as an error code and becomes nullopt. Text that is
  // returned belongs to libcurl's allocator, hence the copy and curl_free.
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// The bytes that a browser percent-encodes in a path or query before sending it.
std::string encode_unsafe(std::string_view part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(part.size());
  for (unsigned char c : part) {
    // '%' is not in this list, so existing escapes are not encoded twice: "a b%20c" becomes
    // "a%20b%20c".
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ascii_lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Leading and trailing controls and blanks are not part of a URL.
std::string_view trim_controls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

Result<ParsedUrl> read_parsed(CURLU* url) {
  curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
  ParsedUrl parsed;
  parsed.scheme = ascii_lower(get_part(url, CURLUPART_SCHEME).value_or(""));
  if (auto host = get_part(url, CURLUPART_HOST)) {
    parsed.host = ascii_lower(*host);
    // The lower-cased host goes back into the handle; otherwise the text read below could spell it
    // differently from parsed.host.
    if (curl_url_set(url, CURLUPART_HOST, parsed.host.c_str(), 0) != CURLUE_OK) return Error{"Bad hostname"};
  }
  if (auto path = get_part(url, CURLUPART_PATH)) {
    auto encoded = encode_unsafe(*path);
    // Flags of 0 ask for no further encoding by libcurl, and the handle is left alone when nothing
    // changed.
    if (encoded != *path && curl_url_set(url, CURLUPART_PATH, encoded.c_str(), 0) != CURLUE_OK)
      return Error{"Bad path"};
    parsed.path = std::move(encoded);
  }
  if (auto query = get_part(url, CURLUPART_QUERY)) {
    auto encoded = encode_unsafe(*query);
    if (encoded != *query && curl_url_set(url, CURLUPART_QUERY, encoded.c_str(), 0) != CURLUE_OK)
      return Error{"Bad query"};
  }
  auto text = get_part(url, CURLUPART_URL);
  if (!text) return Error{"Malformed input"};
  parsed.text = std::move(*text);
  return parsed;
}

}  // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return Error{"Out of memory"};
  std::string input(trim_controls(text));
  // c_str() would end at an embedded NUL, and libcurl would then parse a shorter URL than the one
  // given.
  if (input.find('\0') != std::string::npos) return Error{"Malformed input"};
  if (auto rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), kParseFlags); rc != CURLUE_OK)
    return Error{curl_url_strerror(rc)};
  return read_parsed(url.get());
}

Result<std::string> resolve_reference(std::string_view base, std::string_view reference) {
  UrlHandle url(curl_url());
  if (!url) return Error{"Out of memory"};
  std::string base_text(base);
  if (auto rc = curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), kParseFlags); rc != CURLUE_OK)
    return Error{curl_url_strerror(rc)};
  std::string ref(trim_controls(reference));
  if (ref.find('\0') != std::string::npos) return Error{"Malformed input"};
  // Setting a URL on a handle that already holds one resolves it against that one: base path
  // /a/b.jpg with reference c.jpg gives /a/c.jpg, while an absolute reference replaces the base.
  if (auto rc = curl_url_set(url.get(), CURLUPART_URL, ref.c_str(), kParseFlags); rc != CURLUE_OK)
    return Error{curl_url_strerror(rc)};
  auto text = get_part(url.get(), CURLUPART_URL);
  if (!text) return Error{"Malformed input"};
  return *text;
}

}  // namespace vamoli::downloads
