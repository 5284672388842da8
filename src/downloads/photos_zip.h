#pragma once
// The photo archive: many fetched photos written, in list order, into one ZIP file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/fetch.h"
#include "downloads/zip_writer.h"
#include "framework/json.h"
#include "framework/result.h"
#include "http/client.h"

namespace vamoli::downloads {

inline constexpr std::size_t kFetchesInFlight = 3;
inline constexpr std::size_t kMaxMemberChars = 180;
inline constexpr std::string_view kMemberFolder = "fotos/";

struct ZipEntry {
  std::string url;
  std::string name;  // the wanted file name, also the label of messages
};

// Reads {url, name} (other keys ignored) or [url, name].
Result<ZipEntry> read_zip_entry(const Json& value);

// The member name for an entry's name, without the folder: its last path segment without
// control characters, cut to 180 characters; "foto.jpg" when nothing usable is left.
std::string zip_member_name(std::string_view name);

// One record per photo written: {done, total, currentName}.
using ZipProgressFn = std::function<void(Json record)>;

// Fetches the entries, at most three at a time, and writes them into the archive in list order.
// On a failure the fetches still running are abandoned and the failure's message is the answer;
// the members written so far stay in the archive, which the caller closes. Answers the sum of the
// photos' sizes.
Result<std::uint64_t> write_photo_members(http::Client& client, const std::vector<ZipEntry>& entries,
                                          ZipWriter& zip, const ZipProgressFn& progress,
                                          const FetchOptions& options = {});

}  // namespace vamoli::downloads
