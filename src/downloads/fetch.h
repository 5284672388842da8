#pragma once
// The fetch of one file with its size cap and retries, into memory (download_bytes) or into any
// other sink (the single-file download streams into its temporary file).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/allow_list.h"
#include "downloads/client.h"
#include "downloads/cancel.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::downloads {

inline constexpr std::uint64_t kMaxFileBytes = 1'073'741'824;  // 1 GiB per fetched file
inline constexpr int kAttempts = 3;
inline constexpr std::chrono::milliseconds kRetryStep{600};

// Blocks of fetched bodies that were let go, kept for the next bodies: an archive of hundreds of
// photos then reuses the same memory instead of mapping and faulting in fresh pages for each one.
// It only ever holds blocks that bodies held at once. Thread-safe.
class BlockPool {
 public:
  std::string take();  // an empty block with kBlockBytes reserved
  void give(std::vector<std::string>& blocks);

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_free;
};

// A fetched body held in blocks of equal size, so that growing it never copies what arrived
// before; its CRC-32 is kept as it arrives. Its blocks go back to its pool, if it has one.
class Body {
 public:
  static constexpr std::size_t kBlockBytes = 1 << 20;

  explicit Body(BlockPool* pool = nullptr) : m_pool(pool) {}
  Body(Body&& other) noexcept;
  Body& operator=(Body&& other) noexcept;
  ~Body();

  void clear();
  void append(std::string_view chunk);
  std::uint64_t size() const { return m_size; }
  std::uint32_t crc32() const { return m_crc; }
  const std::vector<std::string>& blocks() const { return m_blocks; }
  std::string to_string() const;

 private:
  BlockPool* m_pool = nullptr;
  std::vector<std::string> m_blocks;
  std::uint64_t m_size = 0;
  std::uint32_t m_crc = 0;
};

// Where one attempt's body goes. start() is called once per attempt that got a 2xx head, and drops
// whatever an earlier attempt left. A failure of either is the answer, as it reads, without retry.
class FetchSink {
 public:
  virtual ~FetchSink() = default;
  virtual Result<void> start(std::optional<std::uint64_t> declared_length) = 0;
  virtual Result<void> write(std::string_view chunk) = 0;
};

// Waits before a retry; false when the wait was cut short (the fetch was abandoned).
using RetryWait = std::function<bool(std::chrono::milliseconds)>;

struct FetchOptions {
  const DownloadHosts* hosts = nullptr;  // nullptr: the configured hosts
  std::uint64_t max_bytes = kMaxFileBytes;
  const CancelToken* cancel = nullptr;
  RetryWait wait;                       // empty: sleep, cut short by cancel
  std::chrono::seconds timeout = kRequestTimeout;
  BlockPool* pool = nullptr;             // where download_bytes takes its blocks from
};

// The exact length a response declares in its Content-Length header, if it declares one.
std::optional<std::uint64_t> declared_length(const http::Headers& headers);

// Checks the URL, then makes up to three attempts to fetch it into the sink, under the size cap.
// Messages name the file by label.
Result<std::uint64_t> fetch_into(http::Client& client, std::string_view url, std::string_view label, FetchSink& sink,
                                 const FetchOptions& options = {});

// The whole body in memory, or a message.
Result<Body> download_bytes(http::Client& client, std::string_view url, std::string_view label,
                            const FetchOptions& options = {});

}  // namespace vamoli::downloads
