#pragma once
// The rules of the HTTP plugin that need no connection: which methods and headers of the page go
// out, which redirect hops are followed and with which headers, and the short failure texts the
// page sees (never a URL, never a credential). Pure; any thread.

#include <span>
#include <string>
#include <string_view>

#include "framework/http_transport.h"
#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw {

// The method in upper case; an error for a name that is not an HTTP token, or for CONNECT, TRACE
// and TRACK, which a page never needs.
Result<std::string> outgoing_method(std::string_view method);

// The page's headers, given as an object {name: value} or as a list of [name, value] pairs, as
// they go out: framing and connection headers (Host, Content-Length, Transfer-Encoding,
// Connection, Keep-Alive, Upgrade, TE, Trailer, Expect, Proxy-Connection) and Accept-Encoding are
// the client's own and are left out; an invalid name or value is an error.
Result<HttpHeaders> outgoing_headers(const Json& headers);

// "scheme://host:port" with the scheme's default port filled in; empty for a URL that has no host.
std::string origin_of(std::string_view url);

// The headers for the next hop of a redirect chain that began at first_url: nothing when next_url
// is off the scope (the hop is refused); otherwise the current headers, less the credentials
// (Authorization, X-Tenant-Id, Cookie, Proxy-Authorization) when next_url is not on the first
// origin. Once left out they stay out for the rest of the chain, as current no longer has them.
std::optional<HttpHeaders> redirect_hop_headers(std::span<const std::string_view> scope, std::string_view first_url,
                                                std::string_view next_url, const HttpHeaders& current);

// What the page's promise rejects with.
inline constexpr std::string_view kOffScopeText = "url not allowed by the scope";
std::string_view failure_text(HttpFailure failure);

}  // namespace vamoli::fw
