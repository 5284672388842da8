/*
 * Turns a failed libcurl transfer into the module's own error kind plus a short text.
 * error_from_curl looks at the proxy's CONNECT answer first and then at the libcurl code, calling
 * the helpers for the errno text or the certificate reason where a case needs them. That
 * certificate reason is the one piece taken from libcurl's message; the rest is fixed phrases,
 * errno descriptions and libcurl's generic text for a code. is_connect_failure then sorts the
 * resulting kinds into before and after the connection stood.
 */
#include "http/errors.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace vamoli::http {

namespace {

// The listed codes get fixed texts, independent of the C library's wording and locale. Zero means
// no errno was recorded; it gives an empty string, which with_os_error takes as the sign to use
// its fallback.
std::string os_error_text(long os_errno) {
  switch (os_errno) {
    case ECONNREFUSED: return "connection refused";
    case ENETUNREACH: return "network is unreachable";
    case EHOSTUNREACH: return "no route to host";
    case ECONNRESET: return "connection reset by peer";
    case EPIPE: return "broken pipe";
    case ETIMEDOUT: return "connection timed out";
    case 0: return {};
    default: {
      std::string text = std::strerror(static_cast<int>(os_errno));
      // The cast to unsigned char is needed: std::tolower is undefined for the negative values a
      // plain char can hold in non-ASCII text.
      for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    }
  }
}

// "text (os error N)" as the cause of a socket failure, or fallback when there is no errno.
std::string with_os_error(long os_errno, std::string_view fallback) {
  // On Linux, ECONNREFUSED gives "connection refused (os error 111)"; errno 0 gives the fallback
  // alone, without a number.
  auto text = os_error_text(os_errno);
  if (text.empty()) return std::string(fallback);
  return text + " (os error " + std::to_string(os_errno) + ")";
}

// Only OpenSSL's verification reason is safe to pass on: it never names the host.
std::string certificate_reason(std::string_view message) {
  // "SSL certificate problem: certificate has expired" becomes "certificate has expired". A
  // message without this prefix, such as a host name mismatch, which quotes the host, is replaced
  // by the fixed text.
  constexpr std::string_view prefix = "SSL certificate problem: ";
  if (message.starts_with(prefix)) return std::string(message.substr(prefix.size()));
  return "the certificate was not trusted";
}

}  // namespace

HttpError error_from_curl(const CurlFailure& f) {
  // Only kind, code and detail are filled here; status and request_sent keep their defaults, so a
  // caller that knows them must set them itself.
  auto make = [&](ErrorKind kind, std::string detail) { return HttpError{kind, f.code, std::move(detail)}; };
  // The CONNECT check comes before the switch: an answer of 407 yields ProxyConnect with "response
  // 407". Time-outs and cancellations are exempt and keep their own kinds.
  const std::string proxy = f.through_proxy ? "proxy " : "";
  // A proxy that refused the tunnel is the cause, whatever libcurl met after its answer.
  if (f.connect_code != 0 && f.connect_code != 200 && f.code != CURLE_OPERATION_TIMEDOUT &&
      f.code != CURLE_ABORTED_BY_CALLBACK)
    return make(ErrorKind::ProxyConnect, "proxy CONNECT tunnel failed, response " + std::to_string(f.connect_code));
  switch (static_cast<CURLcode>(f.code)) {
    case CURLE_URL_MALFORMAT: return make(ErrorKind::InvalidUrl, "invalid URL");
    case CURLE_UNSUPPORTED_PROTOCOL: return make(ErrorKind::InvalidUrl, "unsupported URL scheme or response protocol");
    case CURLE_COULDNT_RESOLVE_HOST: return make(ErrorKind::Dns, "dns error: failed to lookup address information");
    case CURLE_COULDNT_RESOLVE_PROXY: return make(ErrorKind::ProxyDns, "proxy dns error: failed to lookup proxy address");
    case CURLE_COULDNT_CONNECT:
      // With a proxy, the TCP connection that failed was the one to the proxy, so the proxy is
      // named as the cause.
      return make(f.through_proxy ? ErrorKind::ProxyConnect : ErrorKind::Connect,
                  proxy + "tcp connect error: " + with_os_error(f.os_errno, "connection failed"));
    case CURLE_PROXY: return make(ErrorKind::ProxyConnect, "proxy handshake failed");
    case CURLE_OPERATION_TIMEDOUT: return make(ErrorKind::Timeout, "operation timed out");
    case CURLE_PEER_FAILED_VERIFICATION:
      return make(ErrorKind::Certificate, "invalid peer certificate: " + certificate_reason(f.message));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return make(ErrorKind::Tls, "tls handshake failed");
    case CURLE_SEND_ERROR: return make(ErrorKind::Send, "write error: " + with_os_error(f.os_errno, "send failed"));
    case CURLE_SEND_FAIL_REWIND: return make(ErrorKind::Send, "write error: the body could not be sent again");
    case CURLE_RECV_ERROR:
      return make(ErrorKind::Receive, "read error: " + with_os_error(f.os_errno, "receive failed"));
    case CURLE_GOT_NOTHING: return make(ErrorKind::Receive, "connection closed before message completed");
    case CURLE_PARTIAL_FILE:
      return make(ErrorKind::Receive, "connection closed before message completed: the body ended early");
    case CURLE_HTTP2: return make(ErrorKind::Receive, "http2 error");
    case CURLE_HTTP2_STREAM: return make(ErrorKind::Receive, "http2 stream error");
    case CURLE_WEIRD_SERVER_REPLY: return make(ErrorKind::Receive, "invalid HTTP response");
    case CURLE_BAD_CONTENT_ENCODING: return make(ErrorKind::Receive, "error decoding response body");
    case CURLE_TOO_MANY_REDIRECTS: return make(ErrorKind::TooManyRedirects, "too many redirects");
    // A stop asked for by our own callbacks: a non-zero progress result or a reader's abort ends
    // in the first code, a header or write callback that takes fewer bytes than offered in the
    // second.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
      return make(ErrorKind::Aborted, "request aborted");
    case CURLE_OUT_OF_MEMORY: return make(ErrorKind::Other, "out of memory");
    default: return make(ErrorKind::Other, curl_easy_strerror(static_cast<CURLcode>(f.code)));
  }
}

// Timeout is left out because it can strike in any phase, so even a time-out while connecting
// gives false here.
bool is_connect_failure(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Dns:
    case ErrorKind::ProxyDns:
    case ErrorKind::Connect:
    case ErrorKind::ProxyConnect:
    case ErrorKind::Tls:
    case ErrorKind::Certificate:
      return true;
    default:
      return false;
  }
}

}  // namespace vamoli::http
