// The rules behind downloads and cookies, without a webview.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "webview-host/cookies.h"
#include "webview-host/delegates.h"

namespace vamoli::webview {
namespace {

namespace fs = std::filesystem;

// Checks the functions behind download names and cookies by giving them fixed inputs and comparing
// what comes back. The download tests need real files, because a name counts as taken when it
// exists on disk, so this struct makes a folder named after the process id and removes it when the
// test ends. The cookie tests go both ways, from a Cookie to libsoup's form through built() and
// back through cookie_record(), and then filter a list by URL. Apart from that folder, the tests
// share no state.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("vamoli-rules-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  void touch(const std::string& name) const { std::ofstream(path / name) << "x"; }
};

TEST(DownloadNames, TakeTheFirstFreeNameSplitAtTheFirstDot) {
  TempDir dir;
  for (auto name : {"photo.jpg", "archive.tar.gz", "archive (1).tar.gz", "notes", ".hidden"}) dir.touch(name);
  // A check that follows links would report this name as free, and the "notes" case below would
  // then get "notes (1)".
  fs::create_symlink(dir.path / "missing-target", dir.path / "notes (1)");  // dangling, still taken
  struct Case {
    const char* suggested;
    const char* want;
  };
  // The counter goes in before the first dot and rises until a name is free: "archive.tar.gz" and
  // "archive (1).tar.gz" both exist, so the result is "archive (2).tar.gz". For ".hidden" the part
  // before the dot is empty, which leaves a name that starts with a space. A free name such as
  // "new.png" comes back unchanged.
  for (auto [suggested, want] : std::initializer_list<Case>{
           {"photo.jpg", "photo (1).jpg"},
           {"archive.tar.gz", "archive (2).tar.gz"},
           {"notes", "notes (2)"},
           {"new.png", "new.png"},
           {".hidden", " (1).hidden"},
       }) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(unique_download_path(dir.path, suggested), dir.path / want);
  }
}

TEST(DownloadNames, KeepOnlyTheBaseNameOfTheServersSuggestion) {
  struct Case {
    // A std::string, not a const char*, so that the case with an embedded NUL keeps its full
    // length of 7 bytes.
    std::string suggested;
    const char* want;
  };
  // Only the text after the last slash counts. When that is empty, as in "pasta/", or is "." or
  // "..", the fallback "download" is used. A NUL inside the name is dropped, not treated as its
  // end.
  for (const auto& [suggested, want] : std::vector<Case>{
           {"relatorio.pdf", "relatorio.pdf"},
           {"../../.bashrc", ".bashrc"},
           {"/etc/passwd", "passwd"},
           {"pasta/", "download"},
           {"..", "download"},
           {".", "download"},
           {"", "download"},
           {std::string("a\0b.txt", 7), "ab.txt"},
       }) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(download_file_name(suggested), want);
  }
}

struct SoupFree {
  void operator()(SoupCookie* c) const { soup_cookie_free(c); }
};
using SoupPtr = std::unique_ptr<SoupCookie, SoupFree>;

// Takes ownership of the cookie that build_cookie returns. It uses EXPECT because gtest's ASSERT
// macros need a void function, so after a failure the caller gets a null pointer.
SoupPtr built(const Cookie& c) {
  auto result = build_cookie(c);
  EXPECT_TRUE(result) << (result ? "" : result.error().message());
  return SoupPtr(result ? result.value() : nullptr);
}

TEST(Cookies, BuildTheStoresFormByTheRules) {
  Cookie base{.name = "sessao", .value = "v", .domain = ".example.com", .path = "/app"};

  auto plain = built(base);
  EXPECT_STREQ(soup_cookie_get_domain(plain.get()), "example.com");  // one leading dot removed
  EXPECT_STREQ(soup_cookie_get_path(plain.get()), "/app");
  EXPECT_EQ(soup_cookie_get_expires(plain.get()), nullptr);          // neither field: transient
  // base leaves same_site unset, so this pins the policy chosen for an absent value.
  EXPECT_EQ(soup_cookie_get_same_site_policy(plain.get()), SOUP_SAME_SITE_POLICY_NONE);

  Cookie both = base;
  both.max_age = std::chrono::seconds(3600);
  both.expires = std::int64_t{946684800};  // 2000-01-01: would be long expired
  auto max_age = built(both);
  ASSERT_NE(soup_cookie_get_expires(max_age.get()), nullptr);
  // Shows that max_age wins when both fields are set. The bound is 946684800 + 315360000 =
  // 1262044800, late in 2009: an hour from now lies far above it, the expires value below it.
  EXPECT_GT(g_date_time_to_unix(soup_cookie_get_expires(max_age.get())), 946684800 + 10LL * 365 * 86400);

  Cookie instant = base;
  instant.expires = std::int64_t{4102444800};  // 2100-01-01
  // The temporary cookie lives until the end of the full expression, so the date it owns is still
  // valid when it is read.
  EXPECT_EQ(g_date_time_to_unix(soup_cookie_get_expires(built(instant).get())), 4102444800);

  Cookie negative = base;
  negative.max_age = std::chrono::seconds(-5);
  auto gone = built(negative);
  ASSERT_NE(soup_cookie_get_expires(gone.get()), nullptr);
  // A negative age must give a date that is not in the future, rather than a transient cookie.
  // g_get_real_time() counts microseconds, hence the division; the extra second is slack.
  EXPECT_LE(g_date_time_to_unix(soup_cookie_get_expires(gone.get())), g_get_real_time() / 1000000 + 1);

  struct Case {
    std::optional<SameSite> same_site;
    SoupSameSitePolicy want;
  };
  for (auto [same_site, want] : std::initializer_list<Case>{{SameSite::Strict, SOUP_SAME_SITE_POLICY_STRICT},
                                                           {SameSite::Lax, SOUP_SAME_SITE_POLICY_LAX},
                                                           {SameSite::None, SOUP_SAME_SITE_POLICY_NONE}}) {
    Cookie c = base;
    c.same_site = same_site;
    c.secure = true;
    c.http_only = false;
    auto soup = built(c);
    EXPECT_EQ(soup_cookie_get_same_site_policy(soup.get()), want);
    EXPECT_TRUE(soup_cookie_get_secure(soup.get()));
    EXPECT_FALSE(soup_cookie_get_http_only(soup.get()));
  }

  auto no_domain = build_cookie(Cookie{.name = "a", .value = "b"});
  ASSERT_FALSE(no_domain);
  EXPECT_EQ(no_domain.error().kind(), WebViewError::Kind::Io);
}

TEST(Cookies, ReadBackWithExpiryOrTransient) {
  // A max age of -1 gives a libsoup cookie without an expiry date, which must read back as
  // Transient. The leading dot of the domain survives here, while build_cookie removes it.
  SoupPtr soup(soup_cookie_new("a", "b", ".example.com", "/", -1));
  soup_cookie_set_http_only(soup.get(), TRUE);
  soup_cookie_set_same_site_policy(soup.get(), SOUP_SAME_SITE_POLICY_STRICT);
  Cookie c = cookie_record(soup.get());
  EXPECT_EQ(c.domain, ".example.com");
  EXPECT_EQ(c.expires, Expiration(Transient{}));
  EXPECT_EQ(c.http_only, true);
  EXPECT_EQ(c.secure, false);
  EXPECT_EQ(c.same_site, SameSite::Strict);

  GDateTime* when = g_date_time_new_from_unix_utc(4102444800);
  soup_cookie_set_expires(soup.get(), when);
  g_date_time_unref(when);
  EXPECT_EQ(cookie_record(soup.get()).expires, Expiration(std::int64_t{4102444800}));

  // -9999-01-01 and 9999-12-31 are the last instants kept.
  EXPECT_TRUE(within_cookie_years(253402300799));
  // Both bounds are inclusive, so one second more already falls in year 10000.
  EXPECT_FALSE(within_cookie_years(253402300800));
  EXPECT_TRUE(within_cookie_years(-377705116800));
  EXPECT_FALSE(within_cookie_years(-377705116801));
}

TEST(Cookies, MatchAUrlByExactHostAndSecureScheme) {
  auto cookie = [](std::string name, std::optional<std::string> domain, bool secure) {
    // No URL below has the path "/outro", so each match also shows that the path plays no part.
    return Cookie{.name = std::move(name), .value = "v", .domain = std::move(domain), .path = "/outro", .secure = secure};
  };
  std::vector<Cookie> all = {
      cookie("plain", "example.com", false),     cookie("dotted", ".example.com", false),
      cookie("secure", "example.com", true),     cookie("sub", "api.example.com", false),
      cookie("local", "localhost", true),        cookie("loop", "127.0.0.5", true),
      cookie("private", "10.0.0.1", true),       cookie("nohost", std::nullopt, false),
  };
  struct Case {
    const char* url;
    std::vector<std::string> want;
  };
  for (const auto& [url, want] : std::vector<Case>{
           {"http://example.com/caminho", {"plain", "dotted"}},
           {"https://EXAMPLE.com/", {"plain", "dotted", "secure"}},
           {"https://www.example.com/", {}},
           {"http://localhost:8080/", {"local"}},
           {"http://127.0.0.5/", {"loop"}},
           {"http://10.0.0.1/", {}},
           {"https://10.0.0.1/", {"private"}},
           {"mailto:alguem", {"nohost"}},
       }) {
    SCOPED_TRACE(url);
    auto kept = cookies_matching_url(all, url);
    ASSERT_TRUE(kept);
    std::vector<std::string> names;
    for (const auto& c : kept.value()) names.push_back(c.name);
    // Comparing whole vectors also checks that the input order is kept.
    EXPECT_EQ(names, want);
  }
  auto bad = cookies_matching_url(all, "nao e url");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), WebViewError::Kind::UrlParse);
}

}  // namespace
}  // namespace vamoli::webview
