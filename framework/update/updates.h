#pragma once
// The steps of a self-update, without the page: read the feed, download and verify the package,
// install it. Blocking; run on a worker thread. Errors are reasons for the log, in English: the
// page is answered with its own fixed texts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "framework/update/download.h"
#include "framework/update/feed.h"

namespace vamoli::fw::update {

inline constexpr std::size_t kFeedSizeCap = 1u << 20;
inline constexpr std::uint64_t kPackageSizeCap = 512ull << 20;

struct UpdateSettings {
  std::string endpoint;
  std::string pubkey;  // the configuration's form: base64 of the public-key file
  std::string platform = std::string(platform_key());
  TransferOptions transfer;
  std::uint64_t package_cap = kPackageSizeCap;
};

// The feed's offer when it is newer than baseline.
Result<std::optional<Offer>> check_for_update(const UpdateSettings& settings, std::string_view baseline);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

// Downloads the offer's package into a new file of staging_dir (made private when missing),
// hashing it on the way, and answers that file once its signature verified against the
// configured key. Nothing is left behind on failure. A signature made with another key, another
// algorithm or for another version is refused before anything is fetched.
Result<std::filesystem::path> download_package(const UpdateSettings& settings, const Offer& offer,
                                               const std::filesystem::path& staging_dir,
                                               const DownloadEvents& events);

}  // namespace vamoli::fw::update
