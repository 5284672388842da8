#pragma once
// Cookie records as the framework reads and writes them, and the rules that turn them into the
// cookie store's own form and back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "webview-host/error.h"

using SoupCookie = struct _SoupCookie;

namespace vamoli::webview {

enum class SameSite { Strict, Lax, None };

struct Transient {
  bool operator==(const Transient&) const = default;
};
// An instant in seconds since 1970, or a cookie that ends with the session.
using Expiration = std::variant<Transient, std::int64_t>;

struct Cookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::optional<std::chrono::seconds> max_age;
  std::optional<Expiration> expires;
  std::optional<bool> secure;
  std::optional<bool> http_only;
  std::optional<SameSite> same_site;

  bool operator==(const Cookie&) const = default;
};

// The store's form: one leading "." of the domain removed, a max-age wins over an expiry instant,
// a negative max-age expires the cookie at once, same-site none or absent is none. Error (Io) when
// the store cannot hold the fields (a cookie needs a domain). The caller owns the result.
HostResult<SoupCookie*> build_cookie(const Cookie& cookie);

// A stored cookie as a record. An expiry outside the years -9999 to 9999 is left out; a cookie
// without one is transient.
Cookie cookie_record(SoupCookie* cookie);

// Whether an expiry instant lies within the years -9999 to 9999.
bool within_cookie_years(std::int64_t seconds_since_1970);

// The cookies of url among all, in their order: the domain (one leading "." removed) equals the
// URL's host exactly, and a secure cookie only for https, or for http on localhost or 127.x.x.x.
// UrlParse when url is not a URL.
HostResult<std::vector<Cookie>> cookies_matching_url(std::vector<Cookie> all, const std::string& url);

}  // namespace vamoli::webview
