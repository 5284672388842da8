#pragma once
// Sending one package file to a presigned object-storage URL, and removing a package's folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/result.h"
#include "http/client.h"

namespace vamoli::graduellatv {

inline constexpr std::uint64_t kMemoryBodyLimit = 32ull << 20;
inline constexpr std::size_t kFrameSize = 8u << 20;

// Checks a presigned upload URL (https, with an X-Amz-Signature parameter); answers it as the
// URL parser normalised it.
Result<std::string> check_upload_url(std::string_view url);

// Whether path lies inside root once both are resolved (links followed, "." and ".." applied).
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& root);

struct PutFile {
  std::string url;
  std::string path;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

// PUTs the file to the URL. Only files inside packages_root are sent. progress gets (sent, total).
// The first form goes through a client of its own; the second through the given one, whose
// connections (and TLS sessions) the files of a package share.
Result<void> put_file(const PutFile& put, const std::filesystem::path& packages_root, const http::ClientOptions& options,
                      const std::function<void(std::uint64_t sent, std::uint64_t total)>& progress);
Result<void> put_file(const PutFile& put, const std::filesystem::path& packages_root, http::Client& client,
                      const std::function<void(std::uint64_t sent, std::uint64_t total)>& progress);

// Removes dir, which must lie inside packages_root; a folder already gone is no failure.
Result<void> cleanup_package(const std::filesystem::path& packages_root, const std::string& dir);

// Removes the package folders under packages_root last changed more than max_age before now: a
// failed conversion leaves its partial package behind, and each run makes a folder of its own.
// Links are removed, never followed. Any failure is ignored.
void sweep_stale_packages(const std::filesystem::path& packages_root, std::chrono::system_clock::time_point now,
                          std::chrono::seconds max_age = std::chrono::hours(24 * 7));

}  // namespace vamoli::graduellatv
