/*
 * Downloads a URL into a sink, with a size limit and retries, and provides a pooled block buffer
 * for downloads held in memory. The URL is checked once, then each attempt sends a request whose
 * callbacks start the sink and feed it chunks. An attempt ends as done, final or worth retrying,
 * and the retry loop acts on that alone. A sink must therefore accept a fresh start after a
 * partial write. Bodies return their blocks to the shared, locked pool when cleared or destroyed.
 */
#include "downloads/fetch.h"

#include <zlib.h>

#include <charconv>
#include <thread>

#include "downloads/client.h"
#include "framework/text.h"

namespace vamoli::downloads {

namespace {

std::string too_large_text(std::string_view label) { return fill("Arquivo {} excede o limite permitido.", {label}); }

// Returns false only when the token was cancelled during the pause. Without a token the sleep
// cannot be interrupted.
bool default_wait(const CancelToken* cancel, std::chrono::milliseconds time) {
  if (cancel != nullptr) return cancel->wait_for(time);
  std::this_thread::sleep_for(time);
  return true;
}

// How one attempt ended.
enum class Outcome { Done, Retry, Final };

struct Attempt {
  Outcome outcome = Outcome::Done;
  std::string message;
  std::uint64_t bytes = 0;
};

// Makes one request and classifies its end. The counters are local, so a retry counts its bytes
// from zero.
Attempt attempt_once(http::Client& client, const ParsedUrl& url, std::string_view label, FetchSink& sink,
                     const FetchOptions& options, const DownloadHosts& hosts) {
  // Why a callback stopped the transfer, when it did.
  std::optional<std::string> stop;
  long status = 0;
  bool head_seen = false;
  std::uint64_t received = 0;

  DownloadExchange exchange;
  exchange.cancel = options.cancel;
  exchange.deadline = std::chrono::steady_clock::now() + options.timeout;
  exchange.on_headers = [&](long code, const http::Headers& headers) {
    head_seen = true;
    status = code;
    // Stops before the sink is started, so an error page never reaches it.
    if (code < 200 || code > 299) return false;
    auto length = declared_length(headers);
    if (length && *length > options.max_bytes) {
      stop = too_large_text(label);
      return false;
    }
    if (auto started = sink.start(length); !started) {
      stop = started.error().message;
      return false;
    }
    return true;
  };
  exchange.on_body = [&](std::string_view chunk) {
    // Tested before the write, so the sink never receives more than the limit. With a limit of 100
    // and 60 received, a chunk of 40 passes and one of 41 stops the transfer. This also covers
    // responses with no declared length or a false one.
    if (received + chunk.size() > options.max_bytes) {
      stop = too_large_text(label);
      return false;
    }
    received += chunk.size();
    if (auto written = sink.write(chunk); !written) {
      stop = written.error().message;
      return false;
    }
    return true;
  };

  auto result = send_download_request(client, url, hosts, exchange);
  // A callback that returns false also makes result an error, so its own reason must be taken
  // first. Otherwise an oversized file or a failed write would be retried as a connection fault.
  if (stop) return {Outcome::Final, std::move(*stop)};
  if (head_seen && (status < 200 || status > 299)) {
    auto text = fill("HTTP {} ao baixar {}", {std::to_string(status), label});
    // A 503 may pass and is tried again, while a 404 ends the download at once.
    return {status >= 500 ? Outcome::Retry : Outcome::Final, std::move(text)};
  }
  if (!result) {
    const auto& detail = result.error().detail;
    if (!head_seen) return {Outcome::Retry, fill("Falha ao conectar ({}): {}", {label, detail})};
    return {Outcome::Retry, fill("Falha ao baixar {}: {}", {label, detail})};
  }
  return {Outcome::Done, {}, received};
}

}  // namespace

// Reuses the block given back last. The lock is released before a new block is allocated, so other
// threads do not wait for the allocation.
std::string BlockPool::take() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_free.empty()) {
      std::string block = std::move(m_free.back());
      m_free.pop_back();
      return block;
    }
  }
  std::string block;
  block.reserve(Body::kBlockBytes);
  return block;
}

void BlockPool::give(std::vector<std::string>& blocks) {
  std::lock_guard lock(m_mutex);
  for (auto& block : blocks) {
    // clear() keeps the string's capacity, which is what makes a returned block worth reusing.
    block.clear();
    m_free.push_back(std::move(block));
  }
  blocks.clear();
}

Body::Body(Body&& other) noexcept
    : m_pool(other.m_pool),
      m_blocks(std::move(other.m_blocks)),
      m_size(std::exchange(other.m_size, 0)),
      m_crc(std::exchange(other.m_crc, 0)) {
  other.m_blocks.clear();
}

Body& Body::operator=(Body&& other) noexcept {
  if (this != &other) {
    // Must run before m_pool changes, so that the old blocks go back to the pool they came from.
    clear();
    m_pool = other.m_pool;
    m_blocks = std::move(other.m_blocks);
    other.m_blocks.clear();
    m_size = std::exchange(other.m_size, 0);
    m_crc = std::exchange(other.m_crc, 0);
  }
  return *this;
}

Body::~Body() { clear(); }

void Body::clear() {
  if (m_pool != nullptr) {
    try {
      m_pool->give(m_blocks);
    } catch (...) {
      // A pool that cannot grow just lets the blocks go.
    }
  }
  m_blocks.clear();
  m_size = 0;
  m_crc = 0;
}

// The checksum runs over the whole chunk before it is split, so block boundaries do not affect it.
// Starting from 0, it always matches the bytes appended since the last clear.
void Body::append(std::string_view chunk) {
  m_crc = static_cast<std::uint32_t>(
      ::crc32_z(m_crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<z_size_t>(chunk.size())));
  while (!chunk.empty()) {
    if (m_blocks.empty() || m_blocks.back().size() >= kBlockBytes) {
      if (m_pool != nullptr) {
        m_blocks.push_back(m_pool->take());
      } else {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kBlockBytes);
      }
    }
    auto& block = m_blocks.back();
    // Fills the last block before another is added. With 10 bytes free and a chunk of 25, 10 go in
    // and 15 wait for the next pass.
    auto part = chunk.substr(0, std::min(kBlockBytes - block.size(), chunk.size()));
    block.append(part);
    m_size += part.size();
    chunk.remove_prefix(part.size());
  }
}

std::string Body::to_string() const {
  std::string out;
  out.reserve(m_size);
  for (const auto& block : m_blocks) out += block;
  return out;
}

// Expects header names in lower case, and the first match decides. Text such as "12x", an empty
// value or an overflowing number gives nullopt, which only skips the early size check.
std::optional<std::uint64_t> declared_length(const http::Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

// A refused URL returns before any request or pause. On success the count is that of the last
// attempt alone.
Result<std::uint64_t> fetch_into(http::Client& client, std::string_view url_text, std::string_view label,
                                 FetchSink& sink, const FetchOptions& options) {
  const auto& hosts = options.hosts != nullptr ? *options.hosts : configured_download_hosts();
  auto url = parse_download_url(url_text, hosts);
  if (!url) return Error{url.error().message};

  Attempt last;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) {
      // The pause grows by one step each time: one kRetryStep before the second attempt, two
      // before the third.
      auto pause = kRetryStep * (attempt - 1);
      bool waited = options.wait ? options.wait(pause) : default_wait(options.cancel, pause);
      // A cancelled pause leaves last untouched, so the caller gets the previous attempt's
      // message.
      if (!waited) break;
    }
    last = attempt_once(client, *url, label, sink, options, hosts);
    if (last.outcome != Outcome::Retry) break;
    if (options.cancel != nullptr && options.cancel->cancelled()) break;
  }
  if (last.outcome == Outcome::Done) return last.bytes;
  return Error{std::move(last.message)};
}

namespace {

class BodySink final : public FetchSink {
 public:
  explicit BodySink(Body& body) : m_body(body) {}
  Result<void> start(std::optional<std::uint64_t>) override {
    // Each attempt that gets a good response calls start, so this drops what a failed attempt left
    // behind.
    m_body.clear();
    return success();
  }
  Result<void> write(std::string_view chunk) override {
    m_body.append(chunk);
    return success();
  }

 private:
  Body& m_body;
};

}  // namespace

Result<Body> download_bytes(http::Client& client, std::string_view url, std::string_view label,
                            const FetchOptions& options) {
  // The pool, when given, must outlive the returned body, whose destructor hands its blocks back.
  Body body(options.pool);
  BodySink sink(body);
  auto fetched = fetch_into(client, url, label, sink, options);
  if (!fetched) return Error{fetched.error().message};
  return body;
}

}  // namespace vamoli::downloads
