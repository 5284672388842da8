/*
 * Performs a timed GET and turns its outcome into a status, an elapsed time and, on failure, a
 * chain of texts with a kind. The client's error is first split into the chain, and the chain is
 * then searched for keywords, so a change to the wording of either can change the kind reported.
 * The body decoder is independent of that path and yields valid UTF-8 for any input.
 */
#include "netdiag/diagnosis.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace vamoli::netdiag {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which
  // bytes from 0x80 up would be where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string top_level_text(const http::HttpError& error) {
  using K = http::ErrorKind;
  switch (error.kind) {
    case K::InvalidUrl:
    case K::InvalidHeader: return "builder error";
    case K::TooManyRedirects:
    case K::RedirectRefused: return "error following redirect";
    case K::Aborted: return "request aborted";
    // A non-zero status shows that a response head had arrived, so the failure is placed in the
    // body rather than in the sending.
    default: return error.status != 0 ? "error reading response body" : "error sending request";
  }
}

std::chrono::milliseconds clamp_ms(std::uint64_t ms) {
  using Rep = std::chrono::milliseconds::rep;
  // The cap keeps the conversion to a signed count from going negative: with a 64-bit Rep, the
  // largest unsigned value becomes about 4.6e18 ms.
  return std::chrono::milliseconds(static_cast<Rep>(std::min<std::uint64_t>(ms, std::numeric_limits<Rep>::max() / 2)));
}

}  // namespace

Json to_json(const ProbeResult& r) {
  Json out = Json::object();
  out["url"] = r.url;
  out["ok"] = r.ok;
  out["status"] = r.status ? Json(*r.status) : Json(nullptr);
  out["elapsedMs"] = r.elapsed_ms;
  out["errorChain"] = r.error_chain;
  out["kind"] = r.kind;
  return out;
}

std::vector<std::string> error_chain(const http::HttpError& error) {
  std::vector<std::string> chain{top_level_text(error)};
  // "tcp connect error: connection refused" reads as an error and its cause.
  std::string_view rest = error.detail;
  // An empty detail leaves only the top-level text. A detail that ends in ": " adds no empty last
  // entry, because the rest is then empty and the loop stops.
  while (!rest.empty()) {
    auto colon = rest.find(": ");
    chain.emplace_back(rest.substr(0, colon));
    // Leaving here is essential: npos + 2 wraps round to 1, so going on would strip one character
    // and add the remainder again.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 2);
  }
  return chain;
}

std::string classify_failure(const std::vector<std::string>& chain, bool is_timeout, bool is_connect) {
  const std::string text = lower(join(chain, " | "));
  // The order decides the kind when several rules match. A chain with "tcp connect error" and
  // "connection refused" gives "recusada" even when is_connect is set, because that flag is
  // consulted only after the keywords.
  if (is_timeout || contains(text, "timed out")) return "timeout";
  if (contains(text, "dns error") || contains(text, "failed to lookup")) return "dns";
  if (contains(text, "certificate") || contains(text, "tls") || contains(text, "handshake")) return "tls";
  if (contains(text, "connection refused")) return "recusada";
  if (contains(text, "network is unreachable") || contains(text, "no route to host")) return "sem-rota";
  if (contains(text, "connection reset") || contains(text, "closed before message completed")) return "conexao-cortada";
  if (is_connect) return "conexao";
  return "outro";
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string body_text(std::string_view bytes, std::string_view content_type) {
  std::string out;
  out.reserve(bytes.size());
  const auto type = lower(content_type);
  if (contains(type, "charset=iso-8859-1") || contains(type, "charset=latin1")) {
    for (unsigned char c : bytes) {
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        // Latin-1 values equal their code points, so each high byte becomes two UTF-8 bytes: 0xE9
        // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    // Counts the bytes that must follow the lead. 0xC0 and 0xC1 could only begin overlong forms
    // and 0xF5 upwards would pass U+10FFFF, so they get -1 like stray continuation bytes.
    int extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    // The comparison is strict because the lead byte itself is among those left: a 3-byte sequence
    // has extra = 2 and needs end - p of at least 3. This also keeps p[i] below within the input.
    bool valid = extra >= 0 && end - p > extra;
    std::uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; valid && i <= extra; ++i) {
      valid = (p[i] & 0xC0) == 0x80;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Rejects values that are well formed bit by bit but not allowed: E0 80 80 decodes to 0, below
    // 0x800, and ED A0 80 decodes to the surrogate 0xD800.
    if (valid && ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
                  (code >= 0xD800 && code <= 0xDFFF)))
      valid = false;
    if (valid) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(extra + 1));
      p += extra + 1;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for the one bad byte; decoding resumes after it
      ++p;
    }
  }
  return out;
}

http::HttpError zero_timeout_error() { return http::HttpError{http::ErrorKind::Timeout, 28, "operation timed out"}; }

Result<ProbeResult> probe_once(const std::string& url, std::uint64_t timeout_ms, bool http1_only, bool sem_proxy) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return Error{"URL inválida para sondagem"};
  // Started before the client is created, so elapsed_ms includes that set-up. A steady clock is
  // unaffected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };

  http::ClientOptions options;  // no user agent of its own
  options.proxy = sem_proxy ? http::ProxyMode::None : http::ProxyMode::System;
  options.http1_only = http1_only;
  auto client = http::Client::create(options);
  // Only a bad URL or a client that cannot be created is returned as an Error; a request that
  // fails still gives a ProbeResult with ok false.
  if (!client) return client.error();

  ProbeResult result;
  result.url = url;
  std::optional<http::HttpResult> answer;
  if (timeout_ms == 0) {
    answer.emplace(zero_timeout_error());
  } else {
    http::Request request;
    request.url = url;
    request.timeout = clamp_ms(timeout_ms);
    request.head_only = true;  // the body is never read
    request.redirect_policy = [](const std::string&) { return true; };
    answer.emplace((*client)->perform(request));
  }
  result.elapsed_ms = elapsed();

  if (answer->ok()) {
    const long status = answer->response().status;
    // An answer outside 200 to 299, such as 404, has kind "http" and an empty error chain, since
    // the exchange itself worked.
    result.ok = status >= 200 && status <= 299;
    result.status = static_cast<std::uint16_t>(status);
    result.kind = result.ok ? "ok" : "http";
    return result;
  }
  const auto& error = answer->error();
  // A failure after the response head keeps its status, so a result can carry 200 and still have
  // ok false.
  if (error.status != 0) result.status = static_cast<std::uint16_t>(error.status);
  result.error_chain = error_chain(error);
  result.kind = classify_failure(result.error_chain, error.kind == http::ErrorKind::Timeout,
                                 http::is_connect_failure(error.kind));
  return result;
}

}  // namespace vamoli::netdiag
