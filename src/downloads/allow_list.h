#pragma once
// The hosts that downloads may fetch from, and the URL check that every download and every
// redirect hop passes.

#include <string>
#include <string_view>

#include "downloads/url.h"
#include "framework/result.h"

namespace vamoli::downloads {

// The four domains of the allow-list; they come from the deploy profile.
struct DownloadHosts {
  std::string web_domain;          // the business's national web domain: bare or any sub-domain
  std::string app_domain;          // the business's application domain: bare or any sub-domain
  std::string object_storage;      // the object-storage provider: sub-domains only
  std::string cdn_provider;        // the content-delivery network provider: sub-domains only
};

// The domains of this build's deploy profile. Any thread.
const DownloadHosts& configured_download_hosts();

// https only, and a host that is one of the business's domains (or under one), or a sub-domain of
// a provider's domain. Port, path, query and user information play no part.
bool is_allowed_download_host(const ParsedUrl& url, const DownloadHosts& hosts);

inline constexpr std::string_view kInvalidUrlText = "URL de download inválida.";
inline constexpr std::string_view kHostRefusedText = "O domínio informado não é permitido para download.";

// Parses the text as an absolute URL and applies the allow-list, answering one of the two texts
// above on failure.
Result<ParsedUrl> parse_download_url(std::string_view text, const DownloadHosts& hosts);
Result<ParsedUrl> parse_download_url(std::string_view text);

}  // namespace vamoli::downloads
