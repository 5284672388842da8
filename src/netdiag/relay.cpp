#include "netdiag/relay.h"

#include <algorithm>
#include <limits>

#include "framework/text.h"
#include "netdiag/diagnosis.h"

namespace vamoli::netdiag {

namespace {

constexpr std::string_view kChainSeparator = " \u21B3 ";

bool is_token(std::string_view text) { return http::is_valid_header_name(text); }

// Methods that the server applies the same however often they arrive.
bool is_idempotent(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE" || method == "PUT" ||
         method == "DELETE";
}

// One attempt: (status, body text) or the client's error.
http::HttpResult send_api_request(http::Client& client, const RelayRequest& r, const std::string& method) {
  if (r.timeout_ms == 0) return zero_timeout_error();
  http::Request request;
  request.method = method;
  request.url = r.url;
  for (const auto& [name, value] : r.headers) request.headers.emplace_back(name, value);
  if (r.body) request.body = *r.body;
  // Redirects are followed as a browser's fetch would; credentials stay with their origin.
  request.redirect_policy = [](const std::string&) { return true; };
  using Rep = std::chrono::milliseconds::rep;
  request.timeout = std::chrono::milliseconds(
      static_cast<Rep>(std::min<std::uint64_t>(r.timeout_ms, std::numeric_limits<Rep>::max() / 2)));
  return client.perform(request);
}

}  // namespace

Json to_json(const RelayAnswer& a) {
  Json out = Json::object();
  out["status"] = a.status;
  out["body"] = a.body;
  out["viaProxy"] = a.via_proxy;
  out["headerBytes"] = a.header_bytes;
  return out;
}

std::uint64_t header_bytes(const std::map<std::string, std::string>& headers) {
  std::uint64_t sum = 0;
  for (const auto& [name, value] : headers) sum += name.size() + value.size() + 4;
  return sum;
}

Result<RelayAnswer> relay(const RelayRequest& request, const ClientSource& clients) {
  if (!request.url.starts_with("https://") && !request.url.starts_with("http://")) return Error{"URL inválida"};
  RelayAnswer answer;
  answer.header_bytes = header_bytes(request.headers);
  const std::string method = is_token(request.method) ? request.method : "GET";

  auto succeed = [&](http::HttpResult& result, bool via_proxy) {
    const auto& response = result.response();
    answer.status = static_cast<std::uint16_t>(response.status);
    answer.body = body_text(response.body, response.header("content-type").value_or(""));
    answer.via_proxy = via_proxy;
    return answer;
  };

  auto first = send_api_request(clients(true), request, method);
  if (first.ok()) return succeed(first, false);
  const auto first_chain = join(error_chain(first.error()), kChainSeparator);
  // A request that may already have reached the server is not sent a second time unless the
  // method is idempotent: a repeated POST could create the same record twice.
  if (!is_idempotent(method) && first.error().request_sent) return Error{first_chain};

  auto second = send_api_request(clients(false), request, method);
  if (second.ok()) return succeed(second, true);
  return Error{fill("{} | com proxy do sistema: {}", {first_chain, join(error_chain(second.error()), kChainSeparator)})};
}

}  // namespace vamoli::netdiag
