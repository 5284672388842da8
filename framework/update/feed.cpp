/*
 * Turns the feed's JSON text into a Feed, picks the package to offer from it, and answers two
 * separate questions: whether a signature's comment names a version and whether a URL may be
 * fetched. parse_feed stops at the first malformed field, so a caller gets a whole Feed or an
 * error. choose_offer then works on that Feed without touching the JSON again. No state is kept
 * between calls.
 */
#include "framework/update/feed.h"

#include <curl/curl.h>

#include <memory>

#include "framework/json.h"
#include "framework/owners.h"
#include "framework/update/semver.h"

namespace vamoli::fw::update {

namespace {

using CurlUrl = std::unique_ptr<CURLU, Freer<&curl_url_cleanup>>;

// An absent key and a JSON null both give "", while any other type, such as a number, is an error
// and is not converted.
Result<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return Error{std::string("the feed's ") + key + " is not a text"};
  return it->get<std::string>();
}

Result<std::string> required_text(const Json& object, const char* key, const char* where) {
  auto it = object.find(key);
  // The type test has to come before get_ref, which throws on a value that is not a string. An
  // empty string counts as missing.
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return Error{std::string(where) + " has no " + key};
  return it->get<std::string>();
}

// Nothing when the URL lacks the part. The text is allocated by curl, so it is copied and then
// released with curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

bool is_loopback_ipv4(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0 || digits > 3) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0 && digits <= 3;
}

}  // namespace

Result<Feed> parse_feed(std::string_view text) {
  // With exceptions switched off, malformed text comes back as a discarded value.
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Error{"the feed is not a JSON object"};
  Feed feed;
  auto version = required_text(json, "version", "the feed");
  if (!version) return Error{version.error()};
  feed.version = std::move(*version);
  auto notes = optional_text(json, "notes");
  if (!notes) return Error{notes.error()};
  feed.notes = std::move(*notes);
  auto date = optional_text(json, "pub_date");
  if (!date) return Error{date.error()};
  feed.pub_date = std::move(*date);
  auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) return Error{"the feed has no platforms"};
  // One bad entry refuses the whole feed, even when it belongs to a platform other than the
  // running one.
  for (const auto& [key, value] : platforms->items()) {
    if (!value.is_object()) return Error{"the feed's entry " + key + " is not an object"};
    auto url = required_text(value, "url", "a platform entry");
    if (!url) return Error{url.error()};
    auto signature = required_text(value, "signature", "a platform entry");
    if (!signature) return Error{signature.error()};
    feed.platforms.emplace(key, FeedEntry{std::move(*url), std::move(*signature)});
  }
  return feed;
}

Result<std::optional<Offer>> choose_offer(const Feed& feed, std::string_view baseline, std::string_view platform) {
  auto offered = parse_version(feed.version);
  if (!offered) return Error{"the feed's version is not a semantic version"};
  auto current = parse_version(baseline);
  if (!current) return Error{"the running version is not a semantic version"};
  // Equal versions give no offer, and neither does an older one: a feed at 0.2.20 is passed over
  // by a program at 0.2.21.
  if (compare(*offered, *current) != std::strong_ordering::greater) return std::optional<Offer>();
  auto entry = feed.platforms.find(platform);
  if (entry == feed.platforms.end()) return std::optional<Offer>();
  return std::optional<Offer>(Offer{feed.version, feed.notes, feed.pub_date, entry->second});
}

bool names_version(std::string_view trusted_comment, std::string_view version) {
  const std::string want = "version:" + std::string(version);
  while (!trusted_comment.empty()) {
    auto end = trusted_comment.find_first_of(" \t");
    // Whole tokens are compared, so "version:0.2.2" does not match a comment that carries
    // "version:0.2.21". Two blanks in a row only give an empty token.
    if (trusted_comment.substr(0, end) == want) return true;
    // Without this stop npos + 1 would wrap to 0 and the loop would never end.
    if (end == std::string_view::npos) break;
    trusted_comment.remove_prefix(end + 1);
  }
  return false;
}

bool url_allowed(std::string_view text, Transport transport) {
  CurlUrl url(curl_url());
  // With no flags set curl guesses no scheme, so "example.org/x" is refused here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return false;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  // Credentials in an update URL would end up in logs and proxies.
  if (url_part(url.get(), CURLUPART_USER)) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && transport == Transport::HttpsOrLoopbackHttp && is_loopback_ipv4(*host);
}

}  // namespace vamoli::fw::update
