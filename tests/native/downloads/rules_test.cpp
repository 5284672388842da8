// The pure rules of downloads: the allow-list, the URL check, redirect decisions, member names,
// archive entries and the preview cache's naming and progress cadence.
#include <gtest/gtest.h>

#include "downloads/allow_list.h"
#include "downloads/client.h"
#include "downloads/photos_zip.h"
#include "images/preview_cache.h"

namespace vamoli::downloads {
namespace {

// Checks the download rules that need no network: which addresses are allowed, how redirects are
// judged, how member and cache names are made and when progress is due. Most tests are tables of
// input and expected result, with SCOPED_TRACE naming the failing row. kHosts is the list they
// share: the first two domains are accepted bare and with sub-domains, the last two with
// sub-domains only. The throttle test replaces the clock, so it does not depend on timing.
const DownloadHosts kHosts{"vamoli.com.br", "graduella.com.br", "amazonaws.com", "cloudfront.net"};

TEST(AllowList, ChecksSchemeAndHostOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (auto [url, allowed] : std::initializer_list<Case>{
           // The business's domains: bare and any sub-domain; case and port play no part.
           {"https://vamoli.com.br/a.jpg", true},
           {"https://www.vamoli.com.br/a.jpg", true},
           {"https://a.b.graduella.com.br/x", true},
           {"https://GRADUELLA.COM.BR:8443/x?q=1#f", true},
           // Providers: sub-domains only.
           {"https://amazonaws.com/x", false},
           {"https://bucket.s3.amazonaws.com/x.jpg?X-Amz-Signature=1", true},
           {"https://cloudfront.net/x", false},
           {"https://d111.cloudfront.net/x", true},
           // Only https.
           {"http://www.vamoli.com.br/a.jpg", false},
           {"ftp://www.vamoli.com.br/a.jpg", false},
           {"file:///etc/passwd", false},
           // Look-alikes and user information.
           {"https://evilvamoli.com.br/x", false},
           {"https://vamoli.com.br.evil.test/x", false},
           {"https://evilamazonaws.com/x", false},
           {"https://www.vamoli.com.br@evil.test/x", false},
           {"https://evil.test@www.vamoli.com.br/x", true},
           {"https://user:pw@bucket.s3.amazonaws.com/x", true},
           {"https://vamoli.com.br./x", false},
           // Addresses never match.
           {"https://127.0.0.1/x", false},
           {"https://[::1]/x", false},
       }) {
    SCOPED_TRACE(url);
    auto parsed = parse_absolute_url(url);
    // Refused addresses must parse too, so that a false answer comes from the host rule and not
    // from the parser.
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(is_allowed_download_host(*parsed, kHosts), allowed);
  }
}

TEST(AllowList, ParseDownloadUrlAnswersItsTwoTexts) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: accepted
  };
  // Surrounding white space is trimmed and a space inside the path is accepted. An address without
  // a scheme or a host is invalid; a wrong scheme gets the same text as a wrong domain.
  for (auto [url, error] : std::initializer_list<Case>{
           {"https://www.vamoli.com.br/a.jpg", nullptr},
           {"  https://www.vamoli.com.br/a b.jpg\n", nullptr},
           {"www.vamoli.com.br/a.jpg", "URL de download inválida."},
           {"https:", "URL de download inválida."},
           {"", "URL de download inválida."},
           {"http://www.vamoli.com.br/a.jpg", "O domínio informado não é permitido para download."},
           {"https://example.com/a.jpg", "O domínio informado não é permitido para download."},
       }) {
    SCOPED_TRACE(url);
    auto parsed = parse_download_url(url, kHosts);
    if (error == nullptr) {
      EXPECT_TRUE(parsed) << parsed.error().message;
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().message, error);
    }
  }
}

TEST(AllowList, TheFetchedUrlIsTheCheckedUrl) {
  // A backslash or an encoded dot must not make the checked host differ from the requested one.
  for (const char* url : {"https://evil.test\\@www.vamoli.com.br/x", "https://www%2evamoli.com.br/x",
                          "https://WWW.Vamoli.com.br/a b.jpg#frag"}) {
    SCOPED_TRACE(url);
    auto parsed = parse_download_url(url, kHosts);
    ASSERT_TRUE(parsed);
    // Parsing the normalized text again must change nothing, since that text is what a request
    // would be made from.
    auto again = parse_absolute_url(parsed->text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->host, parsed->host);
    EXPECT_EQ(again->text, parsed->text);
    // The space has been encoded and the fragment dropped.
    EXPECT_EQ(parsed->text.find_first_of(" #"), std::string::npos) << parsed->text;
  }
}

TEST(RedirectPolicy, FollowsFourHopsOnTheList) {
  // The starting address counts as visited, so the list is one longer than the number of redirects
  // followed.
  std::vector<std::string> visited{"https://www.vamoli.com.br/1"};
  // Captures `visited` by reference, so each call sees the hops added so far.
  auto step = [&](const char* target) { return redirect_policy({target, visited}, kHosts); };
  // At hop 1 one address has been visited, at hop 4 four, and a good target is still followed. The
  // two bad targets, a bare provider domain and plain http, are refused at each depth.
  for (int hop = 1; hop <= 4; ++hop) {
    SCOPED_TRACE(hop);
    EXPECT_EQ(step("https://x.cloudfront.net/next"), std::nullopt);
    EXPECT_EQ(step("https://cloudfront.net/next"), kRedirectRefused);
    EXPECT_EQ(step("http://x.cloudfront.net/next"), kRedirectRefused);
    visited.push_back("https://x.cloudfront.net/hop");
  }
  // The fifth redirect response: five addresses visited.
  EXPECT_EQ(step("https://x.cloudfront.net/next"), kTooManyRedirects);
}

TEST(MemberName, KeepsTheLastSegmentWithoutControls) {
  std::string long_name(200, 'a');
  std::string accented;
  // Two bytes per character in UTF-8: 200 characters are 400 bytes, and the limit of 180
  // characters keeps 360 of them. Cutting at 180 bytes would keep just 90 characters.
  for (int i = 0; i < 200; ++i) accented += "ç";
  struct Case {
    std::string name;
    std::string want;
  };
  // An empty last segment, "." and "..", and names made up of controls or white space alone fall
  // back to "foto.jpg". Other names keep their spaces, so " ." is not taken for ".". The C1
  // literal is split before "b.jpg" because "b" is a hex digit and would otherwise extend the \x9f
  // escape.
  for (const auto& [name, want] : std::vector<Case>{
           {"a/b/c.jpg", "c.jpg"},
           {"x\\c.jpg", "c.jpg"},
           {"foto.jpg", "foto.jpg"},
           {"a\tb\x7f.jpg", "ab.jpg"},
           {"a\xc2\x85\xc2\x9f" "b.jpg", "ab.jpg"},  // C1 controls
           {long_name, std::string(180, 'a')},
           {accented, accented.substr(0, 360)},    // characters, not bytes
           {"\x01\x02\x1f", "foto.jpg"},
           {".", "foto.jpg"},
           {"..", "foto.jpg"},
           {"dir/", "foto.jpg"},
           {"   ", "foto.jpg"},
           {"\xc2\xa0\xe3\x80\x80", "foto.jpg"},  // no-break and ideographic spaces
           {" a ", " a "},                         // kept untrimmed
           {" .", " ."},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(zip_member_name(name), want);
  }
}

TEST(ZipEntryRecord, ReadsObjectsAndPairs) {
  // Unknown keys such as "extra" are ignored.
  auto object = read_zip_entry(Json::parse(R"({"url":"https://a/x","name":"x.jpg","extra":1})"));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->url, "https://a/x");
  EXPECT_EQ(object->name, "x.jpg");
  auto pair = read_zip_entry(Json::parse(R"(["https://a/y","y.jpg"])"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->name, "y.jpg");
  // Both fields must be present and strings, and the pair form must have exactly two elements.
  // Other JSON values, null included, are refused.
  for (const char* bad : {R"({"url":"u"})", R"({"name":"n"})", R"({"url":1,"name":"n"})", R"(["u"])",
                          R"(["u","n","x"])", R"("u")", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_zip_entry(Json::parse(bad)));
  }
}

}  // namespace
}  // namespace vamoli::downloads

namespace vamoli::images {
namespace {

TEST(PreviewCache, NamesFilesByHostAndPath) {
  auto a = downloads::parse_absolute_url("https://Bucket.s3.amazonaws.com:443/fotos/a.JPG?X-Amz-Signature=1");
  auto b = downloads::parse_absolute_url("https://user@bucket.s3.amazonaws.com/fotos/a.JPG?X-Amz-Signature=2#f");
  ASSERT_TRUE(a && b);
  // The host is lower-cased, while the path keeps its case. Port, user information, query and
  // fragment are left out, so an address signed anew finds the same file.
  EXPECT_EQ(preview_cache_key(*a), "bucket.s3.amazonaws.com/fotos/a.JPG");
  EXPECT_EQ(preview_file_name(*a), preview_file_name(*b));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(djb2_64("bucket.s3.amazonaws.com/fotos/a.JPG")));
  EXPECT_EQ(preview_file_name(*a), std::string(hex) + ".JPG");
  auto other = downloads::parse_absolute_url("https://bucket.s3.amazonaws.com/fotos/b.JPG");
  EXPECT_NE(preview_file_name(*other), preview_file_name(*a));
}

TEST(PreviewCache, Djb2WrapsAt64Bits) {
  // Empty text returns the starting value unchanged.
  EXPECT_EQ(djb2_64(""), 5381u);
  // 5381 * 33 + 97 = 177,670.
  EXPECT_EQ(djb2_64("a"), 5381u * 33 + 'a');
  // Long enough to wrap: compare with the recurrence in unsigned arithmetic.
  std::string text(100, 'z');
  std::uint64_t want = 5381;
  // Unsigned overflow is defined as arithmetic modulo 2^64, and with this text the value passes
  // that limit at the eleventh character. The cast keeps bytes above 127 from being added as
  // negative numbers.
  for (char c : text) want = want * 33 + static_cast<unsigned char>(c);
  EXPECT_EQ(djb2_64(text), want);
}

TEST(PreviewCache, ExtensionRule) {
  struct Case {
    const char* path;
    const char* want;
  };
  // The extension is what follows the last dot of the last segment, with its case kept. It may
  // have up to eight characters: "12345678" stays, nine digits become "jpg". "-" and "%" are not
  // accepted, and "%41" is not decoded. A dot at the very end gives an empty extension, not the
  // "jpg" used when there is no dot.
  for (auto [path, want] : std::initializer_list<Case>{
           {"/fotos/a.JPG", "JPG"},
           {"/a.tar.webp", "webp"},
           {"/a.12345678", "12345678"},
           {"/a.123456789", "jpg"},
           {"/a.jp-g", "jpg"},
           {"/noext", "jpg"},
           {"/dir.d/noext", "jpg"},
           {"/a.", ""},
           {"/a.%41", "jpg"},
           {"/", "jpg"},
       }) {
    SCOPED_TRACE(path);
    EXPECT_EQ(preview_extension(path), want);
  }
}

TEST(PreviewCache, ProgressIsThrottledToTenthsOfASecond) {
  using namespace std::chrono;
  auto now = steady_clock::time_point{};
  // Reads the clock through the lambda, so time moves only when feed() advances `now`.
  ProgressThrottle throttle(1000, [&] { return now; });
  std::vector<Json> sent;
  // The clock moves first, so `later` is the time since the previous feed, not since the last
  // record sent.
  auto feed = [&](milliseconds later, std::uint64_t received) {
    now += later;
    if (auto record = throttle.on_received(received)) sent.push_back(*record);
  };
  feed(milliseconds(40), 100);   // too soon
  feed(milliseconds(59), 200);   // 99 ms
  feed(milliseconds(1), 300);    // 100 ms: due
  feed(milliseconds(10), 400);
  feed(milliseconds(10), 1000);  // the announced total: due at once
  ASSERT_EQ(sent.size(), 2u);
  // 300 bytes in the first 100 ms: 300 / 0.1 = 3000 bytes per second.
  EXPECT_EQ(sent[0].dump(), R"({"downloaded":300,"total":1000,"speed":3000.0})");
  EXPECT_EQ(sent[1]["downloaded"], 1000);
  // Measured from the last record sent, not from the last feed: 1000 - 300 = 700 bytes in 10 + 10
  // ms, or 35,000 bytes per second.
  EXPECT_DOUBLE_EQ(sent[1]["speed"].get<double>(), 700 / 0.02);
  EXPECT_EQ(throttle.last_record(1000).dump(), R"({"downloaded":1000,"total":1000,"speed":0.0})");

  // A total of 0 stands for a length that was not announced; the closing record then puts the
  // received count in its place.
  ProgressThrottle unannounced(0, [&] { return now; });
  EXPECT_EQ(unannounced.last_record(77).dump(), R"({"downloaded":77,"total":77,"speed":0.0})");
}

}  // namespace
}  // namespace vamoli::images
