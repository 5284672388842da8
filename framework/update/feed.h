#pragma once
// The update feed and the package format of this program.
//
// The feed (latest.json on the content-delivery network):
//   {"version": "0.2.21", "notes": "...", "pub_date": "2025-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../vamoli-uploader-0.2.21-linux-x86_64.tar.gz",
//                                   "signature": "<the text of the package's .minisig file>"}}}
// The package: a gzip-compressed tar holding the program as the regular file "vamoli-uploader"
// at its top. Its minisign signature must carry, in its trusted comment, the token
// "version:<version>" (minisign -t "version:0.2.21"): the feed itself is not signed, and without
// that token an old signed package could be served as a new one.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/platform_key.h"
#include "framework/result.h"

namespace vamoli::fw::update {

inline constexpr std::string_view kProgramMember = "vamoli-uploader";

struct FeedEntry {
  std::string url;
  std::string signature;
};

struct Feed {
  std::string version;
  std::string notes;     // "" when absent
  std::string pub_date;  // "" when absent
  std::map<std::string, FeedEntry, std::less<>> platforms;
};

// The errors of this module are reasons for the log, in English.
Result<Feed> parse_feed(std::string_view text);

struct Offer {
  std::string version;
  std::string notes;
  std::string date;
  FeedEntry entry;
};

// The feed's version when it is strictly greater than baseline and the feed has an entry for the
// platform; nothing otherwise. An error when either version is not a semantic version.
Result<std::optional<Offer>> choose_offer(const Feed& feed, std::string_view baseline, std::string_view platform);

// Whether the signature's trusted comment names this version (a blank- or tab-separated token).
bool names_version(std::string_view trusted_comment, std::string_view version);

// Where the feed and the packages may come from: https only, except that builds of the test
// profile may also reach plain http on 127.0.0.0/8 (their content-delivery fake).
enum class Transport { HttpsOnly, HttpsOrLoopbackHttp };
bool url_allowed(std::string_view url, Transport transport);

}  // namespace vamoli::fw::update
