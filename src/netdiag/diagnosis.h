#pragma once
// Failure chains, failure kinds and the single timed probe shared by net_probe and net_matrix.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::netdiag {

struct ProbeResult {
  std::string url;
  bool ok = false;
  std::optional<std::uint16_t> status;
  std::uint64_t elapsed_ms = 0;
  std::vector<std::string> error_chain;
  std::string kind;
};

Json to_json(const ProbeResult& result);

// The failure's own text, then each of its causes, innermost last. Our texts only: the URL
// and any proxy credentials never appear.
std::vector<std::string> error_chain(const http::HttpError& error);

// The failure kind, by the first rule that matches: the structural flags, then keywords of the
// chain joined with " | " and lower-cased.
std::string classify_failure(const std::vector<std::string>& chain, bool is_timeout, bool is_connect);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

// A response body as text: UTF-8 (invalid bytes become U+FFFD), or Latin-1 when the content type
// says so.
std::string body_text(std::string_view bytes, std::string_view content_type);

// The failure of a time-out of 0 ms, which expires before anything is sent (libcurl reads 0 as
// "no time-out").
http::HttpError zero_timeout_error();

// One GET with a client of its own, stopped at the response head.
Result<ProbeResult> probe_once(const std::string& url, std::uint64_t timeout_ms, bool http1_only, bool sem_proxy);

}  // namespace vamoli::netdiag
