#pragma once
// The download client: a libcurl client with the download time-outs, whose redirects are followed
// here hop by hop so that each target passes the allow-list before it is requested.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "downloads/allow_list.h"
#include "downloads/cancel.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::downloads {

inline constexpr std::chrono::seconds kConnectTimeout{20};
inline constexpr std::chrono::seconds kRequestTimeout{900};
inline constexpr int kMaxRedirects = 4;

// A new client for one command call. The error is the HTTP layer's own text.
Result<std::shared_ptr<http::Client>> download_http_client();

// One redirect response: where it points and the addresses the request visited so far, its
// first address included.
struct RedirectStep {
  std::string_view target;
  std::span<const std::string> visited;
};

inline constexpr std::string_view kTooManyRedirects = "redirecionamentos demais";
inline constexpr std::string_view kRedirectRefused = "redirecionamento para domínio não permitido";

// nullopt: follow the redirect; otherwise the cause of refusing it.
std::optional<std::string_view> redirect_policy(const RedirectStep& step, const DownloadHosts& hosts);

// The client's one-line text for a refused redirect; the policy's cause is not part of it.
inline constexpr std::string_view kRedirectFailureText = "error following redirect";

struct DownloadExchange {
  // The final response's head and body; return false to stop the transfer (ErrorKind::Aborted).
  std::function<bool(long status, const http::Headers& headers)> on_headers;
  std::function<bool(std::string_view chunk)> on_body;
  const CancelToken* cancel = nullptr;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kRequestTimeout;
};

// Sends a plain GET for an already checked URL and follows redirects under redirect_policy. A
// refused redirect ends as ErrorKind::TooManyRedirects or RedirectRefused, with
// kRedirectFailureText as its detail; the refused target is never requested. The deadline covers
// every hop.
http::HttpResult send_download_request(http::Client& client, const ParsedUrl& url, const DownloadHosts& hosts,
                                       const DownloadExchange& exchange);

}  // namespace vamoli::downloads
