/*
 * Decides whether a URL may be fetched by matching its host against four domains. The domains are
 * read once from the page configuration and shared by later checks, though callers can pass their
 * own set. Text is parsed first and its host checked second, so each failure has its own message.
 */
#include "downloads/allow_list.h"

#include "framework/context.h"
#include "framework/json.h"

namespace vamoli::downloads {

namespace {

// For the domain "a.com", "x.a.com" passes, but "a.com", ".a.com" and "bada.com" fail. Without the
// empty test, an unset domain would match a host ending in a dot.
bool ends_with_subdomain_of(std::string_view host, std::string_view domain) {
  return !domain.empty() && host.size() > domain.size() + 1 && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool equals_or_under(std::string_view host, std::string_view domain) {
  return (!domain.empty() && host == domain) || ends_with_subdomain_of(host, domain);
}

DownloadHosts read_profile_hosts() {
  // The deploy profile's hosts travel as the page configuration; a build without them allows
  // nothing rather than everything.
  DownloadHosts hosts;
  // With exceptions off, malformed text gives a discarded value, which is no object and so leaves
  // every domain empty.
  auto config = Json::parse(fw::generate_context().page_config_json, nullptr, false);
  if (!config.is_object()) return hosts;
  auto text = [&](const char* key, std::size_t index = 0) -> std::string {
    auto it = config.find(key);
    if (it == config.end()) return {};
    // A value that is not an array answers for every index. A short array or an entry that is not
    // a string gives an empty domain.
    const Json& value = it->is_array() ? (index < it->size() ? (*it)[index] : Json()) : *it;
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  hosts.web_domain = text("webDomains", 0);
  hosts.app_domain = text("webDomains", 1);
  hosts.object_storage = text("objectStorage");
  hosts.cdn_provider = text("cdnProvider");
  return hosts;
}

}  // namespace

const DownloadHosts& configured_download_hosts() {
  // Initialised once, even when several threads make the first call together.
  static const DownloadHosts hosts = read_profile_hosts();
  return hosts;
}

bool is_allowed_download_host(const ParsedUrl& url, const DownloadHosts& hosts) {
  if (url.scheme != "https" || url.host.empty()) return false;
  const std::string_view host = url.host;
  return equals_or_under(host, hosts.web_domain) || equals_or_under(host, hosts.app_domain) ||
         ends_with_subdomain_of(host, hosts.object_storage) || ends_with_subdomain_of(host, hosts.cdn_provider);
}

Result<ParsedUrl> parse_download_url(std::string_view text, const DownloadHosts& hosts) {
  auto url = parse_absolute_url(text);
  if (!url) return Error{std::string(kInvalidUrlText)};
  if (!is_allowed_download_host(*url, hosts)) return Error{std::string(kHostRefusedText)};
  return url;
}

Result<ParsedUrl> parse_download_url(std::string_view text) {
  return parse_download_url(text, configured_download_hosts());
}

}  // namespace vamoli::downloads
