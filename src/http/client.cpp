/*
 * Performs HTTP requests on pooled libcurl handles and decides on redirects itself, one hop at a
 * time. perform checks the headers, borrows a handle and calls run, which repeats run_hop until
 * there is a final response, a refusal or an error. The mutex guards only the list of idle
 * handles, so requests can run side by side, each on its own handle. Client::create must start
 * libcurl before a handle is made. The shared clients are built through it on first use and live
 * until the process ends.
 */
#include "http/client.h"

#include "framework/owners.h"

#include <curl/curl.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "http/errors.h"
#include "http/transfer.h"

namespace vamoli::http {

namespace {

using CurlEasy = std::unique_ptr<CURL, Freer<&curl_easy_cleanup>>;
using CurlUrl = std::unique_ptr<CURLU, Freer<&curl_url_cleanup>>;
using CurlText = std::unique_ptr<char, Freer<&curl_free>>;

// Idle handles kept per client; each holds its own pool of connections.
constexpr std::size_t kMaxIdleHandles = 16;

bool init_curl() {
  // The static's initialiser runs once even when threads arrive together, and later calls get the
  // stored outcome; a failed start is not tried again.
  static const bool ok = [] {
    // A peer that closes while we write must not end the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }();
  return ok;
}

Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The system's authorities plus the extra one, as one PEM blob (libcurl takes one bundle).
Result<std::string> ca_bundle_with(const std::string& extra_file) {
  auto extra = read_file(extra_file);
  if (!extra) return extra.error();
  std::string bundle;
  const auto* info = curl_version_info(CURLVERSION_NOW);
  if (info->cainfo != nullptr) {
    if (auto system = read_file(info->cainfo)) bundle = std::move(*system);
  }
  // Keeps the two certificates' marker lines apart when the system's file does not end in a
  // newline.
  bundle += "\n";
  bundle += *extra;
  return bundle;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
  CurlText owner(text);
  return std::string(text);
}

struct Resolved {
  std::string url;
  std::string origin;  // scheme://host:port
  std::string scheme;
};

std::optional<Resolved> resolve(const std::string& base, const std::string& location) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (!location.empty() && curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto full = url_part(url.get(), CURLUPART_URL);
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto port = url_part(url.get(), CURLUPART_PORT);
  if (!full || !scheme || !host) return std::nullopt;
  return Resolved{*full, *scheme + "://" + *host + ":" + port.value_or(""), *scheme};
}

bool method_has_body(const std::string& method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

class CurlClient final : public Client {
 public:
  CurlClient(ClientOptions options, std::string ca_blob) : m_options(std::move(options)), m_ca_blob(std::move(ca_blob)) {}

  const ClientOptions& options() const override { return m_options; }

  HttpResult perform(const Request& request) override {
    // Checked before a handle is taken. A line break inside a name or value would otherwise start
    // a header line of its own.
    for (const auto& [name, value] : request.headers) {
      if (!is_valid_header_name(name)) return HttpError{ErrorKind::InvalidHeader, 0, "invalid HTTP header name"};
      if (!is_valid_header_value(value)) return HttpError{ErrorKind::InvalidHeader, 0, "invalid HTTP header value"};
    }
    auto handle = take_handle();
    if (!handle) return HttpError{ErrorKind::Other, CURLE_FAILED_INIT, "the HTTP client could not be set up"};
    auto result = run(handle.get(), request);
    give_back(std::move(handle));
    return result;
  }

 private:
  HttpResult run(CURL* handle, const Request& request) {
    // The timeout covers the whole chain of redirects: each hop gets only what is left. With 10 s
    // allowed and 7 s spent, the next hop has 3 s.
    const auto start = std::chrono::steady_clock::now();
    auto first = resolve(request.url, {});
    Hop hop;
    hop.url = request.url;
    hop.method = request.method.empty() ? "GET" : request.method;
    hop.with_body = request.body_reader || !request.body.empty() || method_has_body(hop.method);
    hop.follow_redirects = static_cast<bool>(request.redirect_policy) || static_cast<bool>(request.redirect_hop);
    // Lives outside the loop because hop.headers points to it during the next hop.
    Headers hop_headers;
    // With max_redirects at 5, the fifth redirect is followed and the sixth is an error.
    int redirects = 0;
    for (;;) {
      if (request.timeout.count() > 0) {
        auto left = request.timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start);
        if (left.count() <= 0) return HttpError{ErrorKind::Timeout, CURLE_OPERATION_TIMEDOUT, "operation timed out"};
        hop.timeout = left;
      }
      // Clears the options of the previous hop or request but keeps the handle's live connections,
      // DNS cache and TLS sessions, which is what makes pooling worthwhile.
      curl_easy_reset(handle);
      auto out = run_hop(handle, m_options, m_ca_blob, request, hop);
      if (out.stopped_at_head) return std::move(out.response);
      if (out.aborted || (request.cancel != nullptr && request.cancel->load()))
        return HttpError{ErrorKind::Aborted, out.code, "request aborted"};
      if (out.code != CURLE_OK) {
        auto error = error_from_curl({out.code, out.os_errno, out.error_text, out.through_proxy, out.connect_code});
        error.status = out.response.status;
        // After a redirect an earlier hop has already reached a server, so the request counts as
        // sent even if this hop failed while connecting.
        error.request_sent = out.request_sent || redirects > 0;
        return error;
      }
      if (!out.redirect) return std::move(out.response);

      // A redirect that the caller's policy decides on.
      if (++redirects > request.max_redirects)
        return HttpError{ErrorKind::TooManyRedirects, CURLE_TOO_MANY_REDIRECTS, "too many redirects"};
      auto next = resolve(hop.url, out.location);
      if (!next) return HttpError{ErrorKind::InvalidUrl, CURLE_URL_MALFORMAT, "invalid redirect location"};
      if (next->scheme != "http" && next->scheme != "https")
        return HttpError{ErrorKind::RedirectRefused, 0, "redirect to an unsupported scheme"};
      if (request.redirect_hop) {
        auto headers = request.redirect_hop(next->url);
        if (!headers) return HttpError{ErrorKind::RedirectRefused, 0, "redirect refused"};
        hop_headers = std::move(*headers);
        hop.headers = &hop_headers;
      } else if (!request.redirect_policy(next->url)) {
        return HttpError{ErrorKind::RedirectRefused, 0, "redirect refused"};
      }
      const long status = out.response.status;
      // A 303 turns methods other than HEAD into GET, and 301 and 302 do so only for POST; the
      // body is dropped with it. A PUT answered with 307 keeps method and body, which works from
      // memory, but a reader that has been consumed cannot start over.
      if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
        if (hop.method != "HEAD") hop.method = "GET";
        hop.with_body = false;
      } else if (hop.with_body && request.body_reader) {
        return HttpError{ErrorKind::RedirectRefused, 0, "redirect refused: a streamed body cannot be sent again"};
      }
      // Compared with the first origin, not the previous one, and never set back: going from A to
      // B and back to A leaves the credentials dropped.
      if (!first || next->origin != first->origin) hop.drop_credentials = true;
      hop.url = next->url;
    }
  }

  CurlEasy take_handle() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_idle.empty()) {
        auto handle = std::move(m_idle.back());
        m_idle.pop_back();
        return handle;
      }
    }
    return CurlEasy(curl_easy_init());
  }

  void give_back(CurlEasy handle) {
    std::lock_guard lock(m_mutex);
    // A handle beyond the limit is freed on return, which closes its connections.
    if (m_idle.size() < kMaxIdleHandles) m_idle.push_back(std::move(handle));
  }

  ClientOptions m_options;
  std::string m_ca_blob;
  std::mutex m_mutex;
  std::vector<CurlEasy> m_idle;  // most recently used last, so its warm connection is reused first
};

std::shared_ptr<Client> build_shared(bool without_proxy) {
  ClientOptions options;
  options.proxy = without_proxy ? ProxyMode::None : ProxyMode::System;
  options.user_agent = std::string(kUserAgent);
  options.connect_timeout = std::chrono::seconds(15);
  options.max_idle = std::chrono::seconds(10);
  options.decompress = true;
  if (auto client = Client::create(options)) return std::move(*client);
  // The plain defaults follow the system's proxy even for the direct instance; better than none.
  std::fprintf(stderr, "[http] shared client built with plain defaults\n");
  // Callers get a reference and have no way to receive an error, so the process ends if even the
  // plain defaults fail.
  if (auto plain = Client::create(ClientOptions{})) return std::move(*plain);
  std::fprintf(stderr, "[http] fatal: the plain HTTP client could not be built\n");
  std::abort();
}

}  // namespace

Result<std::shared_ptr<Client>> Client::create(ClientOptions options) {
  if (!init_curl()) return Error{"libcurl could not be initialised"};
  std::string ca_blob;
  if (!options.extra_ca_file.empty()) {
    auto bundle = ca_bundle_with(options.extra_ca_file);
    if (!bundle) return bundle.error();
    ca_blob = std::move(*bundle);
  }
  // Made only to learn now whether libcurl can supply a handle; it is freed when this function
  // returns.
  CurlEasy probe(curl_easy_init());
  if (!probe) return Error{"libcurl could not create a handle"};
  auto client = std::make_shared<CurlClient>(std::move(options), std::move(ca_blob));
  return std::shared_ptr<Client>(std::move(client));
}

Client& shared_http_client(bool without_proxy) {
  // Function-local statics: built once, on first use; concurrent first calls wait for the build.
  if (without_proxy) {
    static const std::shared_ptr<Client> direct = build_shared(true);
    return *direct;
  }
  static const std::shared_ptr<Client> proxied = build_shared(false);
  return *proxied;
}

std::optional<std::string> Response::header(std::string_view name) const {
  // The first match wins, and the comparison is exact, so the name must be given in the case in
  // which the headers are stored.
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // Works on bytes, not characters: "/" is 0x2F, whose halves 2 and 15 give "%2F", and a
      // character of two UTF-8 bytes becomes two such groups.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool is_valid_header_name(std::string_view name) {
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (unsigned char c : name) {
    // The limit of 128 keeps a locale from admitting accented letters.
    const bool alnum = c < 128 && std::isalnum(c);
    if (!alnum && kTokenMarks.find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  // Tab is the one control character let through. Bytes from 0x80 up pass, and so does an empty
  // value.
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

}  // namespace vamoli::http
