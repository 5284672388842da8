/*
 * Turns what a page asks for into a method and headers fit to send, and decides what each redirect
 * hop may carry. Input is checked before it is filtered: one bad header fails the whole request,
 * while a well-formed header that belongs to the client is dropped silently. Names are compared in
 * lower case but go out as the page spelled them. The functions share no mutable state.
 */
#include "framework/fetch_rules.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "framework/url_scope.h"

namespace vamoli::fw {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

// Spaces, colons, control characters and bytes outside ASCII all fail, so a name such as "X-A: b"
// cannot bring a value along with it.
bool is_token(std::string_view text) {
  static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return g_ascii_isalnum(c) || kMarks.find(c) != std::string_view::npos;
  });
}

// Refusing CR and LF keeps a value like "a\r\nX-B: c" from starting a second header line. The cast
// matters: where char is signed, bytes from 0x80 up would be negative and be refused as control
// characters.
bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

// The client frames the message and negotiates compression itself; a page's copy of these would
// contradict what actually goes over the wire.
constexpr std::array<std::string_view, 11> kClientOwned = {
    "host", "content-length", "transfer-encoding", "connection", "keep-alive", "upgrade",
    "te",   "trailer",        "expect",            "proxy-connection", "accept-encoding"};

// Credentials of the first origin: a redirect to another origin must not carry them there.
constexpr std::array<std::string_view, 4> kOriginBound = {"authorization", "x-tenant-id", "cookie",
                                                         "proxy-authorization"};

// An exact comparison against lower-case lists, so the caller must pass the name through lower
// first.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

Error bad_header(std::string_view why) { return Error{"invalid header: " + std::string(why)}; }

Result<std::pair<std::string, std::string>> header_pair(const Json& name, const Json& value) {
  if (!name.is_string() || !value.is_string()) return bad_header("names and values must be strings");
  const auto& n = name.get_ref<const std::string&>();
  const auto& v = value.get_ref<const std::string&>();
  if (!is_token(n)) return bad_header("a name is not a token");
  if (!is_header_value(v)) return bad_header("a value holds a control character");
  return std::pair{n, v};
}

}  // namespace

// The ban is checked after upper-casing, so "connect" is refused as well as "CONNECT".
Result<std::string> outgoing_method(std::string_view method) {
  if (!is_token(method)) return Error{"invalid method"};
  std::string upper(method);
  for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
  if (upper == "CONNECT" || upper == "TRACE" || upper == "TRACK") return Error{"method not allowed"};
  return upper;
}

// Null means no headers. The list form keeps its order and may repeat a name.
Result<HttpHeaders> outgoing_headers(const Json& headers) {
  HttpHeaders out;
  auto add = [&out](const Json& name, const Json& value) -> Result<void> {
    auto pair = header_pair(name, value);
    if (!pair) return Error{pair.error()};
    // Comes after the validity check, so even a header that would be dropped, such as Host, causes
    // an error if its value is malformed.
    if (!listed(kClientOwned, lower(pair->first))) out.push_back(std::move(*pair));
    return success();
  };
  if (headers.is_null()) return out;
  if (headers.is_object()) {
    for (const auto& [name, value] : headers.items())
      if (auto ok = add(Json(name), value); !ok) return Error{ok.error()};
    return out;
  }
  if (!headers.is_array()) return bad_header("expected an object or a list of pairs");
  for (const auto& pair : headers) {
    if (!pair.is_array() || pair.size() != 2) return bad_header("expected [name, value] pairs");
    if (auto ok = add(pair[0], pair[1]); !ok) return Error{ok.error()};
  }
  return out;
}

std::string origin_of(std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return {};
  std::string scheme = lower(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  int port = g_uri_get_port(uri);
  std::string origin;
  if (host != nullptr && *host != '\0') {
    if (port <= 0) port = scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
    origin = scheme + "://" + lower(host) + ":" + std::to_string(port);
  }
  g_uri_unref(uri);
  return origin;
}

// Each hop is compared with the first URL, not the previous one. If a.test redirects to b.test,
// Authorization is dropped there; a hop back to a.test returns current as it stands, still without
// it.
std::optional<HttpHeaders> redirect_hop_headers(std::span<const std::string_view> scope, std::string_view first_url,
                                                std::string_view next_url, const HttpHeaders& current) {
  if (!url_in_scope(scope, next_url)) return std::nullopt;
  auto next_origin = origin_of(next_url);
  // Two URLs without an origin would compare equal, so an empty one never counts as a match and
  // the credentials are removed.
  if (!next_origin.empty() && next_origin == origin_of(first_url)) return current;
  HttpHeaders kept;
  for (const auto& header : current)
    if (!listed(kOriginBound, lower(header.first))) kept.push_back(header);
  return kept;
}

// Other, or a value that matches no case, falls through to the general text at the end.
std::string_view failure_text(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::Aborted: return "request aborted";
    case HttpFailure::InvalidRequest: return "invalid request";
    case HttpFailure::Dns: return "could not resolve the host";
    case HttpFailure::Connect: return "could not connect to the server";
    case HttpFailure::Timeout: return "the connection timed out";
    case HttpFailure::Tls: return "the secure connection failed";
    case HttpFailure::Certificate: return "the server certificate is not trusted";
    case HttpFailure::Connection: return "the connection was lost";
    case HttpFailure::Decode: return "the answer could not be decoded";
    case HttpFailure::RedirectRefused: return "redirect refused";
    case HttpFailure::TooManyRedirects: return "too many redirects";
    case HttpFailure::Other: break;
  }
  return "the request failed";
}

}  // namespace vamoli::fw
