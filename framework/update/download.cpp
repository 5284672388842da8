/*
 * Fetches a URL over libcurl, either into a string or block by block into the caller's sink, with
 * a cap on the bytes accepted. Both entry points go through run, which follows redirects itself so
 * that each address passes url_allowed before it is requested. on_body forwards only the body of a
 * 200 answer and records in Transfer why it stopped, which run then turns into an error.
 */
#include "framework/update/download.h"

#include <curl/curl.h>

#include <memory>

#include "framework/owners.h"

namespace vamoli::fw::update {

namespace {

using CurlEasy = std::unique_ptr<CURL, Freer<&curl_easy_cleanup>>;

// Five redirects mean up to six requests; a sixth redirect ends in "too many redirects".
constexpr int kMaxRedirects = 5;
constexpr long kConnectSeconds = 20;
// A stalled transfer ends after a minute below one byte per second; a slow but moving one goes on.
constexpr long kLowSpeedSeconds = 60;

// The state of one request, made anew for each hop, so a redirect's body and status don't count
// towards the next answer.
struct Transfer {
  const DownloadSink* sink = nullptr;
  std::uint64_t cap = 0;
  std::uint64_t received = 0;
  bool head_seen = false;
  bool too_large = false;
  bool stopped = false;
  long status = 0;
  CURL* handle = nullptr;
};

// Returning fewer bytes than n makes libcurl abort the transfer. Exceptions from the sink are
// caught because they must not travel through C code.
size_t on_body(char* data, size_t size, size_t count, void* self) noexcept {
  auto& t = *static_cast<Transfer*>(self);
  const size_t n = size * count;
  if (!t.head_seen) {
    t.head_seen = true;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &t.status);
    // Redirect and error bodies are not the package.
    if (t.status != 200) return n;
    curl_off_t length = -1;
    curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Refuses early when the announced length is already over the cap; -1 means that none was
    // announced.
    if (length > 0 && static_cast<std::uint64_t>(length) > t.cap) {
      t.too_large = true;
      return 0;
    }
    try {
      if (t.sink->started) t.sink->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    } catch (...) {
      t.stopped = true;
      return 0;
    }
  }
  if (t.status != 200) return n;
  // The announced length may be absent or wrong, so the real count is checked too: with a cap of
  // 100 and 90 received, a block of 20 is refused before the sink sees it.
  if (t.received + n > t.cap) {
    t.too_large = true;
    return 0;
  }
  t.received += n;
  try {
    if (!t.sink->block(reinterpret_cast<const unsigned char*>(data), n)) {
      t.stopped = true;
      return 0;
    }
  } catch (...) {
    t.stopped = true;
    return 0;
  }
  return n;
}

Result<std::uint64_t> run(const std::string& first_url, std::uint64_t cap, const TransferOptions& options,
                          const DownloadSink& sink, bool text) {
  CurlEasy handle(curl_easy_init());
  if (!handle) return Error{"curl_easy_init failed"};
  std::string url = first_url;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    if (!url_allowed(url, options.transport)) return Error{"the URL is not allowed for updates"};
    curl_easy_reset(handle.get());
    Transfer transfer{&sink, cap};
    transfer.handle = handle.get();
    char error_text[CURL_ERROR_SIZE] = {0};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // With automatic following, libcurl would go to the next address without asking url_allowed.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which doesn't suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    // The package goes through as sent, so its chunks add up to its announced length.
    if (text) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    // Only texts have a limit on total time; a large package may take longer as long as it keeps
    // moving.
    if (text) curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    CURLcode code = curl_easy_perform(h);
    // The flags are read before the code, because a stop by on_body would otherwise show up as a
    // mere write error.
    if (transfer.too_large) return Error{"the answer is larger than allowed"};
    if (transfer.stopped) return Error{"the download was stopped"};
    if (code != CURLE_OK) return Error{std::string("transfer failed: ") + (error_text[0] ? error_text : curl_easy_strerror(code))};
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      char* next = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (next == nullptr) return Error{"a redirect without a location"};
      // Copied into the string at once, since the pointer belongs to the handle, which is reset on
      // the next hop.
      url = next;
      continue;
    }
    if (status != 200) return Error{"the server answered HTTP " + std::to_string(status)};
    // Without a body on_body isn't called, so started is reported here with length 0.
    if (!transfer.head_seen && sink.started) sink.started(std::uint64_t{0});  // an empty body
    return transfer.received;
  }
  return Error{"too many redirects"};
}

}  // namespace

Result<std::string> fetch_text(const std::string& url, std::size_t cap, const TransferOptions& options) {
  std::string text;
  DownloadSink sink;
  // Capturing text by reference is fine because run returns only after the transfer has ended. The
  // started callback stays unset, which run allows for.
  sink.block = [&text](const unsigned char* data, std::size_t size) {
    text.append(reinterpret_cast<const char*>(data), size);
    return true;
  };
  auto received = run(url, cap, options, sink, true);
  if (!received) return Error{received.error()};
  return text;
}

Result<std::uint64_t> download(const std::string& url, std::uint64_t cap, const TransferOptions& options,
                               const DownloadSink& sink) {
  return run(url, cap, options, sink, false);
}

}  // namespace vamoli::fw::update
