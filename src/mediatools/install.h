#pragma once
// The installer of the managed video tools: the manifest on the content-delivery network, the
// package download with its digest, the extraction of the two programs and their validation.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::mediatools {

inline constexpr std::uint64_t kPackageSizeCap = 400ull << 20;  // 419,430,400 bytes
// What the programs of a package may extract to, for a package of a given size cap: deflate
// gives real programs about a third of their size, while a crafted entry expands a thousandfold.
inline constexpr std::uint64_t kExtractRatio = 4;
// The manifest is a few hundred bytes; a larger body is not read whole into memory.
inline constexpr std::uint64_t kManifestSizeCap = 1ull << 20;

// The key that selects this machine's entry of the manifest: operating system, "-", processor.
std::string_view platform_key();

struct ManifestEntry {
  std::string url;
  std::optional<std::string> sha256;
  std::string ffmpeg = "ffmpeg";
  std::string ffprobe = "ffprobe";
};

struct Manifest {
  std::string version;
  std::map<std::string, ManifestEntry, std::less<>> platforms;
};

// Parses the manifest document; the error is the JSON reader's description.
Result<Manifest> parse_manifest(std::string_view text);

// The package URL must be https on exactly the content-delivery network's host (lower case).
Result<void> validate_package_url(std::string_view url, std::string_view cdn_host);

// The digest as 64 lower-case hexadecimal digits against the published one: white space around
// it is ignored and letters compare without regard to case.
bool digest_matches(std::string_view computed_hex, std::string_view published);

// A name that can match an entry of the package: a single file name.
bool is_single_file_name(std::string_view name);

// Copies the entries whose file name (after the last "/" or "\") is one of the wanted names
// into dest, decompressed and CRC-checked. Other entries are skipped. More than max_extracted
// bytes in all (declared or actually written) answer the package-too-large message, and the
// file being written is removed.
Result<void> install_package_zip(const std::filesystem::path& package, const std::filesystem::path& dest,
                                 std::string_view ffmpeg_name, std::string_view ffprobe_name,
                                 std::uint64_t max_extracted = kExtractRatio * kPackageSizeCap);

// Renames source over target; nothing happens when they are the same path or source is missing.
Result<void> move_into_place(const std::filesystem::path& source, const std::filesystem::path& target);

// One ToolsInstallProgress record; percent is clamped to 0..100, a value that is not finite is null.
Json progress_record(std::string_view stage, double percent, std::uint64_t received, std::uint64_t total,
                     std::string_view message);

// Where the tools come from.
struct CdnOrigin {
  std::string base;  // "https://host[:port]": the manifest is read below it
  std::string host;  // lower case: package URLs must name exactly this host
};

// The deploy profile's content-delivery network (test builds may point it at a loopback fake).
Result<CdnOrigin> configured_cdn();

struct InstallSettings {
  CdnOrigin cdn;
  std::filesystem::path tools_dir;
  std::string platform;
  std::uint64_t size_cap = kPackageSizeCap;
  http::ClientOptions client_options;
};

// The client options of the installer: its own client, 20 s to connect, no overall time-out.
http::ClientOptions installer_client_options();

using ProgressSink = std::function<void(Json record)>;

// Runs one installation into settings.tools_dir; installations run one at a time. The answer is
// the Portuguese message of the failing step. Whatever the outcome, no tmp folder is left.
Result<void> install_tools(const InstallSettings& settings, const ProgressSink& progress);

}  // namespace vamoli::mediatools
