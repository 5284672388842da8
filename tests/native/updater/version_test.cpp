/*
 * Checks how version texts are parsed and ordered, and how that order decides whether a feed's
 * version is offered as an update. The comparison tests go through one helper that turns a
 * three-way result into -1, 0 or 1. The last test feeds the same kind of texts through the offer
 * choice, which fails on an unreadable version but gives an empty offer for an old one.
 */
#include "framework/update/semver.h"

#include <gtest/gtest.h>

#include "framework/update/feed.h"

namespace vamoli::fw::update {
namespace {

// Throws when either text does not parse, so a typo in a case table stops the test instead of
// passing as some order.
int order(const char* a, const char* b) {
  auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) throw std::runtime_error(std::string("not a version: ") + (va ? b : a));
  auto c = compare(*va, *vb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(Versions, CompareAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  for (auto [a, b, want] : std::initializer_list<Case>{
           {"0.2.20", "0.2.3", 1},           // numbers, not text
           {"0.10.0", "0.2.20", 1},
           {"0.2.20", "0.2.20", 0},
           {"1.0.0", "0.99.99", 1},
           {"0.2.21-rc.1", "0.2.20", 1},     // a pre-release of a later version is later
           {"0.2.20-rc.1", "0.2.20", -1},    // and below its own release
           {"1.0.0-alpha.1", "1.0.0-alpha", 1},
           {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},  // words above numbers
           {"1.0.0-2", "1.0.0-10", -1},      // numeric identifiers as numbers
           {"1.0.0-rc.1", "1.0.0-beta.11", 1},
           {"1.0.0+build.7", "1.0.0", 0},    // build metadata has no precedence
           {"18446744073709551615.0.0", "1.0.0", 1}}) {
    SCOPED_TRACE(std::string(a) + " vs " + b);
    EXPECT_EQ(order(a, b), want);
    // Swapping the sides must flip the sign, which catches a comparison that is right in one
    // direction only.
    EXPECT_EQ(order(b, a), -want);
  }
}

TEST(Versions, GarbageIsNotAVersion) {
  // The number 18446744073709551616 is one above the 64-bit unsigned maximum, which the table
  // above accepts.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", " 1.2.3", "1.2.3 ", "1.2.x",
                           "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a_b", "-1.2.3", "1.-2.3",
                           "18446744073709551616.0.0", "latest"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_version(text));
  }
}

TEST(Versions, OnlyAStrictlyGreaterFeedVersionIsOffered) {
  struct Case {
    const char* feed;
    bool offered;
  };
  for (auto [version, offered] : std::initializer_list<Case>{
           {"0.2.21", true}, {"0.10.0", true}, {"0.2.20", false}, {"0.2.3", false}, {"0.2.20-rc.9", false},
           {"0.2.21-beta", true}}) {
    SCOPED_TRACE(version);
    Feed feed{version, "", "", {{"linux-x86_64", {"https://cdn.example/p.tar.gz", "sig"}}}};
    auto offer = choose_offer(feed, "0.2.20", "linux-x86_64");
    // The outer result says the feed was readable, the inner optional whether there is something
    // to install.
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->has_value(), offered);
  }
  Feed garbage{"0.2.21.1", "", "", {{"linux-x86_64", {"https://cdn.example/p.tar.gz", "sig"}}}};
  EXPECT_FALSE(choose_offer(garbage, "0.2.20", "linux-x86_64"));
}

}  // namespace
}  // namespace vamoli::fw::update
