/*
 * Sends download requests and follows their redirects itself, one client.perform call per hop. The
 * header callback catches a redirect and stops that transfer, the policy judges the target, and
 * the loop then requests it or returns an error. The list of visited addresses supplies both the
 * current URL and the redirect count, and one deadline spans the loop.
 */
#include "downloads/client.h"

#include <cstdlib>

namespace vamoli::downloads {

namespace {

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

http::ClientOptions download_client_options() {
  http::ClientOptions options;
  options.proxy = http::ProxyMode::System;
  options.certificates = http::CertificateCheck::Verify;
  options.connect_timeout = kConnectTimeout;
#ifdef VAMOLI_TEST_HOOKS
  // Test builds trust the certificate authority of the loopback fakes besides the system's.
  if (const char* ca = std::getenv("VAMOLI_TEST_CA_FILE"); ca != nullptr && *ca != '\0') options.extra_ca_file = ca;
#endif
  return options;
}

}  // namespace

Result<std::shared_ptr<http::Client>> download_http_client() {
  return http::Client::create(download_client_options());
}

std::optional<std::string_view> redirect_policy(const RedirectStep& step, const DownloadHosts& hosts) {
  // visited includes the first address, so its size is 1 at the first redirect. After four
  // followed redirects it is 5, and the fifth is refused.
  if (step.visited.size() > static_cast<std::size_t>(kMaxRedirects)) return kTooManyRedirects;
  if (!parse_download_url(step.target, hosts)) return kRedirectRefused;
  return std::nullopt;
}

http::HttpResult send_download_request(http::Client& client, const ParsedUrl& url, const DownloadHosts& hosts,
                                       const DownloadExchange& exchange) {
  using namespace std::chrono;
  std::vector<std::string> visited{url.text};
  for (;;) {
    const auto now = steady_clock::now();
    if (now >= exchange.deadline) return http::HttpError{http::ErrorKind::Timeout, 28, "Operation timed out"};
    const std::string& current = visited.back();
    std::optional<std::string> target;

    http::Request request;
    request.url = current;
    // Each hop gets only the time left. A remainder under a millisecond would truncate to zero,
    // which libcurl takes as no limit.
    request.timeout = std::max(milliseconds(1), duration_cast<milliseconds>(exchange.deadline - now));
    request.cancel = exchange.cancel != nullptr ? exchange.cancel->flag() : nullptr;
    request.on_headers = [&](long status, const http::Headers& headers) {
      if (is_redirect(status)) {
        for (const auto& [name, value] : headers) {
          if (name != "location") continue;
          // A Location that does not resolve leaves the redirect response as the answer.
          if (auto resolved = resolve_reference(current, value)) {
            target = std::move(*resolved);
            return false;  // the redirect's own body is not wanted
          }
          break;
        }
      }
      return exchange.on_headers ? exchange.on_headers(status, headers) : true;
    };
    request.on_body = [&](std::string_view chunk) { return exchange.on_body ? exchange.on_body(chunk) : true; };

    auto result = client.perform(request);
    // Must come before any look at result: stopping at a redirect's headers makes the transfer
    // itself end as a failure.
    if (!target) return result;
    if (auto cause = redirect_policy({*target, visited}, hosts)) {
      auto kind = *cause == kTooManyRedirects ? http::ErrorKind::TooManyRedirects : http::ErrorKind::RedirectRefused;
      return http::HttpError{kind, 0, std::string(kRedirectFailureText)};
    }
    // The dereference relies on redirect_policy, which has just parsed this same target
    // successfully.
    visited.push_back(parse_absolute_url(*target)->text);
  }
}

}  // namespace vamoli::downloads
