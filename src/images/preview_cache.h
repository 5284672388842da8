#pragma once
// The preview cache: remote images fetched once into <cache>/preview and shown from there. A
// cache file appears only by renaming a complete, synced temporary file, so a partial download is
// never served.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/allow_list.h"
#include "framework/json.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::fw {
class AssetScope;
}

namespace vamoli::images {

inline constexpr std::uint64_t kMaxPreviewBytes = 209'715'200;  // 200 MiB
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// The URL's host ("remote" when it has none) followed by its path: two URLs that differ only in
// their query share one cache file.
std::string preview_cache_key(const downloads::ParsedUrl& url);
// 64-bit djb2 of the bytes.
std::uint64_t djb2_64(std::string_view bytes);
// The extension of the path's last segment when it is at most 8 ASCII letters or digits (empty
// included), otherwise "jpg".
std::string preview_extension(std::string_view path);
// "<hex hash>.<extension>".
std::string preview_file_name(const downloads::ParsedUrl& url);

// Decides which progress records are sent: one at least 100 ms after the previous, one when the
// announced length is reached, and the last one.
class ProgressThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  ProgressThrottle(std::uint64_t announced, Clock clock);
  // The record to send after `received` bytes, if one is due.
  std::optional<Json> on_received(std::uint64_t received);
  Json last_record(std::uint64_t received) const;

 private:
  std::uint64_t m_announced;
  Clock m_clock;
  std::chrono::steady_clock::time_point m_last_time;
  std::uint64_t m_last_count = 0;
};

struct PreviewDownload {
  std::filesystem::path path;
  std::uint64_t bytes = 0;
};

struct PreviewOptions {
  const downloads::DownloadHosts* hosts = nullptr;  // nullptr: the configured hosts
  std::uint64_t max_bytes = kMaxPreviewBytes;
  ProgressThrottle::Clock clock;                    // empty: the steady clock
};

// Answers the cached copy of an already checked URL in folder (made when missing), fetching it
// first when it is not there yet; progress records go to progress.
Result<PreviewDownload> fetch_into_preview_cache(http::Client& client, const downloads::ParsedUrl& url,
                                                 const std::filesystem::path& folder,
                                                 const std::function<void(Json)>& progress,
                                                 const PreviewOptions& options = {});

}  // namespace vamoli::images
