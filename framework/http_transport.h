#pragma once
// The HTTP client beneath the HTTP plugin. The framework carries no client of its own: the program
// hands the plugin a transport built on its own client layer, so the framework never reaches into
// the program's modules and the page's requests share the one libcurl layer of the native half.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vamoli::fw {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The final answer head of an exchange (redirects that were followed are not reported).
struct HttpHead {
  long status = 0;
  std::string status_text;  // empty over HTTP/2, which has none
  HttpHeaders headers;      // names in lower case, in arrival order
  std::string url;          // the URL that answered, after redirects
};

struct HttpExchange {
  std::string method;
  std::string url;
  HttpHeaders headers;  // valid names and values; the transport adds framing headers itself

  bool has_body = false;
  std::optional<std::uint64_t> body_size;  // sent as Content-Length when known, else chunked
  // Fills buffer with the next bytes of the body and returns their count, 0 at its end. May block
  // until the page has sent more.
  std::function<std::size_t(char* buffer, std::size_t capacity)> read_body;

  // Asked before each redirect hop: the headers to send to next_url, or nothing to refuse the hop
  // (then no request reaches that URL and the exchange fails with HttpFailure::RedirectRefused).
  std::function<std::optional<HttpHeaders>(const std::string& next_url)> redirect;

  // The final head, before any byte of the body; false stops the exchange.
  std::function<bool(HttpHead head)> on_head;
  // Each piece of the body as it arrives; false stops the exchange. May block (backpressure).
  std::function<bool(std::string_view chunk)> on_body;

  // Set from any thread to stop the exchange.
  const std::atomic<bool>* cancel = nullptr;
};

enum class HttpFailure {
  Aborted,           // cancelled, or a callback said stop
  InvalidRequest,    // the URL or a header cannot be sent
  Dns,
  Connect,           // refused, unreachable, or the proxy would not connect
  Timeout,           // the connection could not be made in time
  Tls,
  Certificate,
  Connection,        // the connection broke while sending or receiving
  Decode,            // the body arrived but could not be decoded (a broken compressed body)
  RedirectRefused,
  TooManyRedirects,
  Other,
};

// Runs one exchange to its end on the calling thread (a worker: it blocks). Nothing on success,
// after on_head and every on_body; otherwise the failure.
using HttpTransport = std::function<std::optional<HttpFailure>(const HttpExchange& exchange)>;

}  // namespace vamoli::fw
