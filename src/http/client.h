#pragma once
// The one HTTP layer of the native half, on libcurl. Every native HTTP user (the API relay and
// network probe, downloads, the preview cache, the NAS, the video tools and package upload, the
// updater) builds on it. No curl header leaks out of this module.
//
// A Client is cheap to create (per call, as most users do) or long-lived (the two shared API
// clients): a long-lived client keeps its connections pooled between calls. perform() may be
// called from any thread, and concurrently on one client.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/result.h"

namespace vamoli::http {

enum class ProxyMode {
  None,    // never a proxy, whatever the system says
  System,  // the system's proxy settings (GIO's proxy resolver, then the *_proxy variables)
};

enum class CertificateCheck {
  Verify,
  AcceptInvalid,  // only for the NAS when the user turned on allowInvalidCert
};

struct ClientOptions {
  ProxyMode proxy = ProxyMode::System;
  CertificateCheck certificates = CertificateCheck::Verify;
  std::string user_agent;                       // empty: libcurl sends none
  std::chrono::milliseconds connect_timeout{0}; // 0: libcurl's default
  std::chrono::seconds max_idle{0};             // pooled connections idle longer are closed; 0: default
  bool http1_only = false;
  // Extra certificate authority (PEM file) trusted besides the system's; test builds only.
  std::string extra_ca_file;
  // Ask for compressed bodies and decode them (the response body is the decoded text).
  bool decompress = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Decides whether a redirect to the given absolute URL is followed.
using RedirectPolicy = std::function<bool(const std::string& next_url)>;
// Decides on a redirect hop and on what it carries: the headers to send to next_url in place of
// the request's own, or nothing to refuse the hop.
using RedirectHop = std::function<std::optional<Headers>(const std::string& next_url)>;

// The User-Agent of the application's own requests.
inline constexpr std::string_view kUserAgent = "VamoliUploader/0.2.20";

struct Response;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;  // names and values must hold no CR or LF (checked: an invalid header fails)

  // Body: either whole, or streamed from a reader that fills the buffer and returns the count
  // (0 at the end). body_size is sent as Content-Length when known.
  std::string body;
  std::function<std::size_t(char* buffer, std::size_t capacity)> body_reader;
  std::optional<std::uint64_t> body_size;

  std::chrono::milliseconds timeout{0};  // whole request; 0: none
  // Abort when fewer than low_speed_bytes arrive during low_speed_time (a stall); 0: off.
  std::uint64_t low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};

  // Redirects are not followed unless a policy or a hop rule is given (the hop rule wins);
  // max_redirects bounds the chain.
  RedirectPolicy redirect_policy;
  RedirectHop redirect_hop;
  int max_redirects = 10;

  // Streamed response body: called with each chunk; return false to abort (the result is then
  // ErrorKind::Aborted). Without it the body is collected into Response::body.
  std::function<bool(std::string_view chunk)> on_body;
  // Called once the status and headers are known, before the body; return false to abort.
  std::function<bool(long status, const Headers& headers)> on_headers;
  // The same moment with the whole head (status, reason phrase, headers; not yet the final URL).
  std::function<bool(const Response& head)> on_head;
  // Upload progress: bytes sent and the total (0 when unknown).
  std::function<void(std::uint64_t sent, std::uint64_t total)> on_upload;

  // Set from any thread to abort the transfer (ErrorKind::Aborted).
  const std::atomic<bool>* cancel = nullptr;

  // Stop as soon as the final response head has arrived: the body is never read, and the
  // result is the response without a body.
  bool head_only = false;
};

struct Response {
  long status = 0;
  std::string status_text;  // the reason phrase of the status line; HTTP/2 has none
  Headers headers;  // names in lower case, in arrival order
  std::string body; // empty when on_body consumed it
  std::string url;  // the final URL after followed redirects
  std::string http_version;  // "1.1", "2"
  // Times from the start of the request.
  std::chrono::microseconds connect_time{0};
  std::chrono::microseconds tls_time{0};
  std::chrono::microseconds first_byte_time{0};
  std::chrono::microseconds total_time{0};
  bool reused_connection = false;

  // The first header with this (lower-case) name.
  std::optional<std::string> header(std::string_view name) const;
};

enum class ErrorKind {
  InvalidUrl,
  InvalidHeader,
  Dns,            // the name did not resolve
  ProxyDns,
  Connect,        // refused, unreachable
  ProxyConnect,
  Timeout,
  Tls,            // handshake failure
  Certificate,    // the peer's certificate was not trusted
  Send,
  Receive,        // the connection broke while receiving
  TooManyRedirects,
  RedirectRefused,
  Aborted,        // cancelled, or a callback said stop
  Other,
};

struct HttpError {
  ErrorKind kind = ErrorKind::Other;
  int curl_code = 0;
  // libcurl's description, never carrying the URL or proxy credentials.
  std::string detail;
  // The response status when the failure came after a response head (0 for transport failures).
  long status = 0;
  // Whether any byte of the request went out: when false the server cannot have seen it.
  bool request_sent = false;
};

// True for the failures that happen while the connection is being set up (name, proxy, TCP, TLS).
bool is_connect_failure(ErrorKind kind);


class HttpResult {
 public:
  HttpResult(Response r) : m_v(std::move(r)) {}  // NOLINT
  HttpResult(HttpError e) : m_v(std::move(e)) {}  // NOLINT
  bool ok() const { return m_v.index() == 0; }
  explicit operator bool() const { return ok(); }
  Response& response() { return std::get<0>(m_v); }
  const Response& response() const { return std::get<0>(m_v); }
  const HttpError& error() const { return std::get<1>(m_v); }

 private:
  std::variant<Response, HttpError> m_v;
};

class Client {
 public:
  // Fails only when libcurl cannot be set up with these options.
  static Result<std::shared_ptr<Client>> create(ClientOptions options);
  virtual ~Client() = default;
  virtual HttpResult perform(const Request& request) = 0;
  virtual const ClientOptions& options() const = 0;
};

// The two process-wide clients of the API relay: built once, on first use, thread-safe.
// without_proxy = true gives the client that never uses a proxy.
Client& shared_http_client(bool without_proxy);

// Ends every transfer of the process, now and later, as if each request's cancel flag were set: at
// quit, a request to a peer that never answers must not keep the program alive in a worker thread.
void abort_all_transfers();

// Percent-encodes a query or form value (RFC 3986 unreserved characters stay).
std::string url_encode(std::string_view text);

// A header name is an HTTP token; a value holds no control character but the tab (no CR, LF, NUL).
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// The proxy that GIO's proxy resolver gives for this URL ("scheme://host:port", with any
// credentials), or nothing when it says direct; ProxyMode::System then leaves libcurl to the
// *_proxy variables. May block (PAC scripts): call it off the main thread. An answer is kept for
// a few seconds per origin of an https URL (per URL otherwise), so a change of the settings
// reaches new requests within that time.
std::optional<std::string> system_proxy_for(const std::string& url);

}  // namespace vamoli::http
