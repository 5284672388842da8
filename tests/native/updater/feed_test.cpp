/*
 * Checks how an update feed is read and judged before anything is downloaded. The feed text is
 * parsed into a version, notes, a date and packages by platform, and an offer is then chosen from
 * it for one platform and a running version. Two further rules are tested on their own: which URLs
 * each transport setting accepts, and when a signature's trusted comment names the expected
 * version. The tests work on text alone and share no state.
 */
#include "framework/update/feed.h"

#include <gtest/gtest.h>

namespace vamoli::fw::update {
namespace {

TEST(Feed, ReadsOurFormat) {
  auto feed = parse_feed(R"({"version": "0.2.21", "notes": "Correções\n- upload", "pub_date": "2025-05-01T12:00:00Z",
    "platforms": {"linux-x86_64": {"url": "https://cdn.example/a.tar.gz", "signature": "S"},
                  "darwin-aarch64": {"url": "https://cdn.example/b.tar.gz", "signature": "T"}}})");
  ASSERT_TRUE(feed) << feed.error().message;
  EXPECT_EQ(feed->version, "0.2.21");
  EXPECT_EQ(feed->notes, "Correções\n- upload");
  EXPECT_EQ(feed->pub_date, "2025-05-01T12:00:00Z");
  ASSERT_EQ(feed->platforms.size(), 2u);
  EXPECT_EQ(feed->platforms.at("linux-x86_64").url, "https://cdn.example/a.tar.gz");

  // Notes that are null and a date that is missing both read as empty text. An empty platforms
  // object is accepted, while a feed without that key is refused in the next test.
  auto bare = parse_feed(R"({"version": "0.2.21", "notes": null, "platforms": {}})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->notes, "");
  EXPECT_EQ(bare->pub_date, "");
  auto offer = choose_offer(*bare, "0.2.20", platform_key());
  // Two layers are checked: the choice itself succeeds, and the optional inside it is empty.
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->has_value()) << "a feed without this machine's package offers nothing";
}

TEST(Feed, RefusesBrokenFeeds) {
  // Each text breaks one rule. A single bad platform entry, such as one without a signature or
  // with an empty url, refuses the whole feed.
  for (const char* text : {
           "", "not json", "[]", R"({"platforms": {}})", R"({"version": 21, "platforms": {}})",
           R"({"version": "0.2.21"})", R"({"version": "0.2.21", "platforms": []})",
           R"({"version": "0.2.21", "notes": 5, "platforms": {}})",
           R"({"version": "0.2.21", "platforms": {"linux-x86_64": {"url": "https://a/b"}}})",
           R"({"version": "0.2.21", "platforms": {"linux-x86_64": {"url": "", "signature": "S"}}})",
           R"({"version": "0.2.21", "platforms": {"linux-x86_64": "https://a/b"}})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_feed(text));
  }
}

TEST(Feed, UrlsMustBeHttpsOutsideTheTestProfile) {
  struct Case {
    const char* url;
    bool https_only;
    bool loopback_http;
  };
  for (auto [url, https_only, loopback_http] : std::initializer_list<Case>{
           {"https://cdn.vamoli.com.br/uploader-updates/latest.json", true, true},
           {"HTTPS://cdn.vamoli.com.br/x", true, true},
           {"http://cdn.vamoli.com.br/x", false, false},
           {"http://127.0.0.17:18080/x", false, true},
           {"http://10.0.0.17:18080/x", false, false},
           {"http://127.0.0.1.evil.com/x", false, false},
           {"http://localhost/x", false, false},
           {"https://user:pw@cdn.vamoli.com.br/x", false, false},
           {"ftp://cdn.vamoli.com.br/x", false, false},
           {"file:///etc/passwd", false, false},
           {"cdn.vamoli.com.br/x", false, false},
           {"", false, false}}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url_allowed(url, Transport::HttpsOnly), https_only);
    EXPECT_EQ(url_allowed(url, Transport::HttpsOrLoopbackHttp), loopback_http);
  }
}

TEST(Feed, TrustedCommentMustNameTheVersion) {
  struct Case {
    const char* comment;
    bool want;
  };
  // The version must stand as a whole word after "version:", set off by a tab, a space or the end
  // of the text. So 0.2.2 and 0.2.211 both fail against 0.2.21, and a version inside a file name
  // does not count.
  for (auto [comment, want] : std::initializer_list<Case>{
           {"version:0.2.21", true},
           {"timestamp:1746100000\tfile:vamoli-uploader.tar.gz\tversion:0.2.21", true},
           {"version:0.2.21 hashed", true},
           {"version:0.2.2", false},
           {"version:0.2.211", false},
           {"xversion:0.2.21", false},
           {"timestamp:1746100000\tfile:vamoli-uploader-0.2.21.tar.gz", false},
           {"", false}}) {
    SCOPED_TRACE(comment);
    EXPECT_EQ(names_version(comment, "0.2.21"), want);
  }
}

}  // namespace
}  // namespace vamoli::fw::update
