/*
 * Decides whether a URL falls under a pattern by cutting both into scheme, host, port and path and
 * requiring all four to agree. The pattern is split by hand, since its wildcards need not form a
 * URL, while the URL goes through GLib's parser. Both sides are lowered and given default ports in
 * the same way, so that the comparisons can be plain. Whatever cannot be parsed matches nothing.
 */
#include "framework/url_scope.h"

#include <glib.h>

#include <optional>
#include <string>

#include "framework/capability.h"

namespace vamoli::fw {

namespace {

// Scheme and host are in lower case, and the path is at least "/".
struct UrlParts {
  std::string scheme;
  std::string host;
  int port;  // effective port
  std::string path;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  // Other schemes have no known port. A pattern and a URL that both leave it out still agree, as
  // -1 on each side.
  return -1;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  std::string text(url);
  // The path keeps its percent escapes, so "%2F" is compared as written and does not turn into a
  // separator.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  parts.host = host != nullptr ? lower(host) : "";
  int port = g_uri_get_port(uri);
  parts.port = port > 0 ? port : default_port(parts.scheme);
  const char* path = g_uri_get_path(uri);
  parts.path = path != nullptr && *path != '\0' ? path : "/";
  g_uri_unref(uri);
  // Without a host, as in "mailto:" addresses, there is nothing to hold against a pattern.
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

bool host_matches(std::string_view pattern, std::string_view host) {
  if (pattern.starts_with("*.")) {
    // The dot stays in the suffix: "api.example.com" ends with ".example.com", while
    // "badexample.com" does not.
    auto domain = pattern.substr(1);  // ".example.com"
    return host.size() > domain.size() && host.ends_with(domain);
  }
  return host == pattern;
}

}  // namespace

bool url_matches(std::string_view pattern, std::string_view url) {
  auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  auto scheme = lower(pattern.substr(0, sep));
  auto rest = pattern.substr(sep + 3);
  auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  // A pattern that stops after its host admits every path there.
  auto path = slash == std::string_view::npos ? std::string_view("/*") : rest.substr(slash);
  std::string host = lower(authority);
  int port = default_port(scheme);
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = lower(authority.substr(0, colon));
    port = std::atoi(std::string(authority.substr(colon + 1)).c_str());
  }

  auto parts = parse_url(url);
  if (!parts) return false;
  return parts->scheme == scheme && host_matches(host, parts->host) && parts->port == port &&
         label_matches(path, parts->path);
}

// One matching pattern is enough; an empty list admits nothing.
bool url_in_scope(std::span<const std::string_view> patterns, std::string_view url) {
  for (auto pattern : patterns)
    if (url_matches(pattern, url)) return true;
  return false;
}

}  // namespace vamoli::fw
