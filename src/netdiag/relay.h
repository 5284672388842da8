#pragma once
// The API relay: one REST request of the page, direct first, then through the system's proxy.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "framework/json.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::netdiag {

struct RelayRequest {
  std::string method;
  std::string url;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
  std::uint64_t timeout_ms = 60'000;
};

struct RelayAnswer {
  std::uint16_t status = 0;
  std::string body;
  bool via_proxy = false;
  std::uint64_t header_bytes = 0;
};

Json to_json(const RelayAnswer& answer);

// Sum over the page's headers of name + value + 4 bytes.
std::uint64_t header_bytes(const std::map<std::string, std::string>& headers);

// clients(true) gives the client of attempt 1 (no proxy), clients(false) that of attempt 2 (the
// system's proxy); each is asked for only when its attempt is made.
using ClientSource = std::function<http::Client&(bool without_proxy)>;
Result<RelayAnswer> relay(const RelayRequest& request, const ClientSource& clients);

}  // namespace vamoli::netdiag
