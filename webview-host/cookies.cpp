/*
 * Translates between the framework's Cookie records and libsoup's SoupCookie, and filters records
 * by URL. build_cookie goes to the store's form and returns an error only when no domain is left;
 * cookie_record goes back. cookies_matching_url parses the URL, then keeps the records whose host
 * and secure flag fit it, with is_loopback_ipv4 helping to decide which plain http hosts may see
 * secure cookies. The functions share no state.
 */
#include "webview-host/cookies.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <charconv>
#include <climits>

namespace vamoli::webview {

namespace {

std::string without_leading_dot(std::string_view domain) {
  return std::string(domain.starts_with('.') ? domain.substr(1) : domain);
}

bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  int first = -1;
  while (true) {
    auto end = host.find('.');
    auto part = host.substr(0, end);
    int number = -1;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (part.empty() || part.size() > 3 || ec != std::errc{} || ptr != part.data() + part.size() || number > 255)
      return false;
    if (parts++ == 0) first = number;
    if (end == std::string_view::npos) break;
    host.remove_prefix(end + 1);
  }
  return parts == 4 && first == 127;
}

// Null gives an empty string. Only ASCII letters change, whatever the locale.
std::string lower(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

}  // namespace

bool within_cookie_years(std::int64_t seconds) {
  using namespace std::chrono;
  // floor rounds towards the past: -1 second falls on 1969-12-31, where truncation would give
  // 1970-01-01.
  auto day = floor<days>(sys_seconds(std::chrono::seconds(seconds)));
  int year = static_cast<int>(year_month_day(day).year());
  return year >= -9999 && year <= 9999;
}

HostResult<SoupCookie*> build_cookie(const Cookie& c) {
  std::string domain = c.domain ? without_leading_dot(*c.domain) : "";
  // Tested after the dot is removed, so a domain of "." is refused too.
  if (domain.empty()) return WebViewError(WebViewError::Kind::Io, "the cookie store cannot hold a cookie without a domain");
  int max_age = -1;  // a session cookie, unless told otherwise below
  if (c.max_age) {
    auto seconds = c.max_age->count();
    // A negative age must not reach libsoup as it is, because -1 there means a session cookie; 0
    // means already expired. Ages beyond INT_MAX are capped before the cast.
    max_age = seconds < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(seconds, INT_MAX));
  }
  SoupCookie* cookie = soup_cookie_new(c.name.c_str(), c.value.c_str(), domain.c_str(), c.path ? c.path->c_str() : "", max_age);
  if (!c.max_age && c.expires && std::holds_alternative<std::int64_t>(*c.expires)) {
    auto seconds = std::get<std::int64_t>(*c.expires);
    // Null for an instant GLib cannot represent: 253402300800, the first second of year 10000,
    // ends up as 9999-12-31 23:59:59.
    GDateTime* when = g_date_time_new_from_unix_utc(seconds);
    // GLib knows the years 1 to 9999 only: earlier is long past, later is as good as never.
    if (when == nullptr) when = seconds < 0 ? g_date_time_new_utc(1, 1, 1, 0, 0, 0) : g_date_time_new_utc(9999, 12, 31, 23, 59, 59);
    soup_cookie_set_expires(cookie, when);
    g_date_time_unref(when);
  }
  if (c.secure) soup_cookie_set_secure(cookie, *c.secure);
  if (c.http_only) soup_cookie_set_http_only(cookie, *c.http_only);
  SoupSameSitePolicy policy = SOUP_SAME_SITE_POLICY_NONE;
  if (c.same_site == SameSite::Strict) policy = SOUP_SAME_SITE_POLICY_STRICT;
  if (c.same_site == SameSite::Lax) policy = SOUP_SAME_SITE_POLICY_LAX;
  soup_cookie_set_same_site_policy(cookie, policy);
  return cookie;
}

Cookie cookie_record(SoupCookie* cookie) {
  Cookie c;
  c.name = soup_cookie_get_name(cookie);
  c.value = soup_cookie_get_value(cookie);
  if (const char* domain = soup_cookie_get_domain(cookie)) c.domain = domain;
  if (const char* path = soup_cookie_get_path(cookie)) c.path = path;
  c.http_only = soup_cookie_get_http_only(cookie) != FALSE;
  c.secure = soup_cookie_get_secure(cookie) != FALSE;
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_LAX: c.same_site = SameSite::Lax; break;
    case SOUP_SAME_SITE_POLICY_STRICT: c.same_site = SameSite::Strict; break;
    default: c.same_site = SameSite::None; break;
  }
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) {
    std::int64_t seconds = g_date_time_to_unix(expires);
    // Out of range, expires stays absent, which is not the same as Transient: the cookie has an
    // end, but the record does not give it.
    if (within_cookie_years(seconds)) c.expires = seconds;
  } else {
    c.expires = Transient{};
  }
  return c;
}

HostResult<std::vector<Cookie>> cookies_matching_url(std::vector<Cookie> all, const std::string& url) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    std::string text = error != nullptr ? error->message : "invalid URL";
    g_clear_error(&error);
    return WebViewError(WebViewError::Kind::UrlParse, text);
  }
  std::string scheme = lower(g_uri_get_scheme(uri));
  const char* raw_host = g_uri_get_host(uri);
  std::optional<std::string> host;
  if (raw_host != nullptr && *raw_host != '\0') host = lower(raw_host);
  // The getters' strings belong to uri, so scheme and host were copied first.
  g_uri_unref(uri);

  bool secure_ok = scheme == "https" || (scheme == "http" && host && (*host == "localhost" || is_loopback_ipv4(*host)));
  std::vector<Cookie> kept;
  for (auto& cookie : all) {
    // A record without a domain fits only a URL without a host.
    bool same_host = cookie.domain ? host && without_leading_dot(*cookie.domain) == *host : !host;
    if (same_host && (!cookie.secure.value_or(false) || secure_ok)) kept.push_back(std::move(cookie));
  }
  return kept;
}

}  // namespace vamoli::webview
