#pragma once
// The HTTP plugin's request scope: URL patterns such as "https://*.example.com/*" or
// "http://127.0.0.11:18080/*". Pure; any thread.
//
// A pattern's scheme is compared exactly; its host is either a name compared exactly or "*."
// and a domain, which stands for any sub-domain of that domain (not the domain itself); a pattern
// without a port admits only the scheme's default port; its path is a glob in which "*" stands for
// any run of characters. Hosts compare without case; a URL's user information, query and fragment
// play no part.

#include <span>
#include <string_view>

namespace vamoli::fw {

bool url_matches(std::string_view pattern, std::string_view url);
bool url_in_scope(std::span<const std::string_view> patterns, std::string_view url);

}  // namespace vamoli::fw
