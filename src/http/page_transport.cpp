#include "http/page_transport.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "http/client.h"

namespace vamoli::http {

namespace {

fw::HttpFailure failure_of(const HttpError& error) {
  // A body that arrived but does not decode (a broken gzip stream) is no lost connection.
  if (error.curl_code == CURLE_BAD_CONTENT_ENCODING) return fw::HttpFailure::Decode;
  switch (error.kind) {
    case ErrorKind::InvalidUrl:
    case ErrorKind::InvalidHeader: return fw::HttpFailure::InvalidRequest;
    case ErrorKind::Dns:
    case ErrorKind::ProxyDns: return fw::HttpFailure::Dns;
    case ErrorKind::Connect:
    case ErrorKind::ProxyConnect: return fw::HttpFailure::Connect;
    case ErrorKind::Timeout: return fw::HttpFailure::Timeout;
    case ErrorKind::Tls: return fw::HttpFailure::Tls;
    case ErrorKind::Certificate: return fw::HttpFailure::Certificate;
    case ErrorKind::Send:
    case ErrorKind::Receive: return fw::HttpFailure::Connection;
    case ErrorKind::TooManyRedirects: return fw::HttpFailure::TooManyRedirects;
    case ErrorKind::RedirectRefused: return fw::HttpFailure::RedirectRefused;
    case ErrorKind::Aborted: return fw::HttpFailure::Aborted;
    case ErrorKind::Other: break;
  }
  return fw::HttpFailure::Other;
}

ClientOptions page_client_options() {
  ClientOptions options;
  options.proxy = ProxyMode::System;
  options.certificates = CertificateCheck::Verify;
  options.user_agent = std::string(kUserAgent);
  // A dead API tier must fail over in seconds, not after the system's two-minute default.
  options.connect_timeout = std::chrono::seconds(15);
  // The page reads bodies as the webview would have given them: decoded.
  options.decompress = true;
#ifdef VAMOLI_TEST_HOOKS
  // Test builds trust the certificate authority of the loopback fakes besides the system's.
  if (const char* ca = std::getenv("VAMOLI_TEST_CA_FILE"); ca != nullptr && *ca != '\0') options.extra_ca_file = ca;
#endif
  return options;
}

std::shared_ptr<Client> page_client() {
  // Built once, on the first request of any page, and kept: its connections stay pooled.
  static const std::shared_ptr<Client> client = [] {
    auto made = Client::create(page_client_options());
    if (made) return std::move(*made);
    std::fprintf(stderr, "[http] the page's client could not be built: %s\n", made.error().message.c_str());
    return std::shared_ptr<Client>();
  }();
  return client;
}

}  // namespace

fw::HttpTransport page_http_transport() {
  return [](const fw::HttpExchange& exchange) -> std::optional<fw::HttpFailure> {
    auto client = page_client();
    if (!client) return fw::HttpFailure::Other;
    Request request;
    request.method = exchange.method;
    request.url = exchange.url;
    request.headers = exchange.headers;
    if (exchange.has_body) {
      request.body_reader = exchange.read_body;
      request.body_size = exchange.body_size;
    }
    // The URL that answers: the last hop the rule let through.
    std::string current_url = exchange.url;
    request.redirect_hop = [&](const std::string& next_url) {
      auto headers = exchange.redirect(next_url);
      if (headers) current_url = next_url;
      return headers;
    };
    request.on_head = [&](const Response& head) {
      return exchange.on_head(fw::HttpHead{head.status, head.status_text, head.headers, current_url});
    };
    request.on_body = exchange.on_body;
    request.cancel = exchange.cancel;
    auto result = client->perform(request);
    if (result) return std::nullopt;
    return failure_of(result.error());
  };
}

}  // namespace vamoli::http
