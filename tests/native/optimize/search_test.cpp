/*
 * Checks how a quality is chosen and how the options that steer the choice are read. The measures
 * are small lambdas that answer from a formula and note each quality asked for, so no image is
 * encoded and the exact order of attempts can be compared. search_quality halves the range,
 * confirm_quality climbs from a given quality, and settle_quality combines a probe, quick measures
 * and full measures. The options tests then cover defaults, clamping and the wording of errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/command_table.h"
#include "optimize/optimizer.h"
#include "optimize/options.h"

namespace vamoli::optimize {
namespace {

TEST(QualitySearch, BinarySearchTowardTheLowestPassingQuality) {
  struct Case {
    const char* name;
    int lo, hi;
    int passes_from;  // SSIM reaches the target from this quality up
    std::vector<int> want_tried;
    int want_quality;
  };
  // The top is tried first, since nothing lower is worth trying if it fails. Then the midpoint of
  // the open range is taken, rounded down. With the threshold at 90: 50 to 92 gives 71, which
  // fails; 72 to 92 gives 82, 83 to 92 gives 87, 88 to 92 gives 90, which passes; 88 to 90 gives
  // 89, which fails and leaves 90.
  for (const auto& c : std::initializer_list<Case>{
           {"threshold inside, an equal value passes", 50, 92, 90, {92, 71, 82, 87, 90, 89}, 90},
           {"everything passes: seven encodings at most", 50, 92, 0, {92, 71, 60, 55, 52, 51, 50}, 50},
           {"the highest quality already fails", 50, 92, 93, {92}, 92},
           {"minimum above maximum: no search", 95, 92, 0, {92}, 92},
           {"one quality", 80, 80, 0, {80}, 80},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<int> tried;
    auto got = search_quality(c.lo, c.hi, 0.99, [&](int q) -> Result<double> {
      tried.push_back(q);
      // The passing value equals the target exactly, so a strict comparison in the search would
      // fail these cases.
      return q >= c.passes_from ? 0.99 : 0.98;
    });
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(tried, c.want_tried);
    EXPECT_EQ(got->quality, c.want_quality);
    // The SSIM must belong to the chosen quality, not to the last one tried: in the first case 89
    // is measured last with 0.98, but 90 is returned with 0.99.
    EXPECT_DOUBLE_EQ(got->ssim, c.want_quality >= c.passes_from ? 0.99 : 0.98);
  }
  // 92 passes and the next attempt, 71, fails with an error. The error must win over the passing
  // quality already found.
  auto failed = search_quality(50, 92, 0.99, [](int q) -> Result<double> {
    if (q < 80) return Error{"Otimização cancelada"};
    return 1.0;
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Otimização cancelada");
}

TEST(QualitySearch, ConfirmationStepsUpUntilTheTargetOrTheTop) {
  struct Case {
    const char* name;
    int from, hi;
    int passes_from;
    std::vector<int> want_tried;
    int want_quality;
  };
  // The walk goes only upward: starting at 70 it stays there although 60 would pass too. At the
  // top it returns what it has, even below the target.
  for (const auto& c : std::initializer_list<Case>{
           {"the searched quality passes", 70, 92, 60, {70}, 70},
           {"two steps up", 70, 92, 72, {70, 71, 72}, 72},
           {"none passes: stops at the top", 90, 92, 95, {90, 91, 92}, 92},
           {"the search stopped at the top already", 92, 92, 95, {92}, 92},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<int> tried;
    auto got = confirm_quality(c.from, c.hi, 0.99, [&](int q) -> Result<double> {
      tried.push_back(q);
      return q >= c.passes_from ? 0.99 : 0.98;
    });
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(tried, c.want_tried);
    EXPECT_EQ(got->quality, c.want_quality);
  }
  auto failed = confirm_quality(70, 92, 0.99, [](int) -> Result<double> { return Error{"Otimização cancelada"}; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Otimização cancelada");
}

TEST(QualitySearch, SettlingAimsTheQuickEncodingsByTheGapOfTheFullOnes) {
  // Quick SSIM reaches the target (0.75) from quick_from up, by 1/1024 per quality; the full
  // encodings trail by `lag` steps up to lag_until, and by one step more above it. Values are
  // binary fractions, so the sums compare exactly.
  struct Case {
    const char* name;
    int from, hi;
    int quick_from, lag, lag_until;
    std::vector<std::string> want_tried;
    int want_quality;
  };
  // Second case: the probe at 80 falls 4/1024 short of the quick SSIM, so the quick search aims at
  // 0.75 + 4/1024, first reached at 84, and the full encoding there gives exactly 0.75. In the
  // third case the lag is 5 steps from 84 on, so 84 misses by 1/1024 and 85 passes. In the fourth
  // the aim would need quality 97; 92 fails, so the search ends with one full encoding at the top.
  for (const auto& c : std::initializer_list<Case>{
           {"the full pixels pass at once: one full encoding", 80, 92, 80, 0, 100, {"probe 80", "full 80"}, 80},
           {"aimed at the gap: the first full encoding passes", 80, 92, 80, 4, 100,
            {"probe 80", "quick 80", "quick 92", "quick 86", "quick 83", "quick 85", "quick 84", "full 84"}, 84},
           {"the gap grows above the probe: steps up from the aim", 80, 92, 80, 4, 83,
            {"probe 80", "quick 80", "quick 92", "quick 86", "quick 83", "quick 85", "quick 84", "full 84", "full 85"},
            85},
           {"out of reach: the top", 88, 92, 88, 9, 100,
            {"probe 88", "quick 88", "quick 92", "full 92"}, 92},
           {"already at the top: no probe", 92, 92, 80, 4, 100, {"full 92"}, 92},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tried;
    // Both formulas rise with the quality, which the halving relies on: once a quality passes, the
    // higher ones pass too.
    auto quick_ssim = [&](int q) { return 0.75 + (q - c.quick_from) / 1024.0; };
    auto full_ssim = [&](int q) { return quick_ssim(q) - (c.lag + (q > c.lag_until ? 1 : 0)) / 1024.0; };
    // The inner lambda copies the formula, because the parameter is gone once recorded returns,
    // but writes to tried by reference.
    auto recorded = [&](const char* kind, auto ssim) {
      return [&tried, kind, ssim](int q) -> Result<double> {
        tried.push_back(std::string(kind) + " " + std::to_string(q));
        return ssim(q);
      };
    };
    QualityMeasures measures{recorded("quick", quick_ssim), recorded("probe", full_ssim), recorded("full", full_ssim)};
    auto got = settle_quality(c.from, c.hi, 0.75, measures);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(tried, c.want_tried);
    EXPECT_EQ(got->quality, c.want_quality);
    // The reported SSIM is that of the full encoding; the quick value would be higher wherever
    // there is a lag.
    EXPECT_EQ(got->ssim, full_ssim(c.want_quality));
  }
  // A failure anywhere ends the search with its message.
  for (const char* failing : {"quick", "probe", "full"}) {
    SCOPED_TRACE(failing);
    auto step = [&](const char* kind, double ssim) {
      return [=](int) -> Result<double> {
        if (std::string(kind) == failing) return Error{"Otimização cancelada"};
        return ssim;
      };
    };
    // The probe stays below the target on purpose. If it passed, the quick measure would not be
    // called and its failure would go unnoticed.
    auto got = settle_quality(80, 92, 0.99, {step("quick", 0.995), step("probe", 0.98), step("full", 0.98)});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message, "Otimização cancelada");
  }
}

TEST(Options, DefaultsAndClamps) {
  struct Case {
    const char* json;
    bool fixed;
    int fixed_q, lo, hi;
    double target;
    bool keep;
  };
  // A null counts as absent and unknown fields are ignored. Only the exact spelling "fixed"
  // selects fixed mode, yet the fixed quality is worked out in either mode. Qualities are clamped
  // to 1 to 100 and the target to 0.5 to 1.0, so 0.3 becomes 0.5 and 1.2 becomes 1.0.
  for (const auto& c : std::initializer_list<Case>{
           {R"({"mode":"ssim"})", false, 82, 50, 92, 0.99, true},
           {R"({"mode":"fixed","quality":null,"keepMetadata":null,"other":[1]})", true, 82, 50, 92, 0.99, true},
           {R"({"mode":"Fixed","quality":40})", false, 40, 50, 92, 0.99, true},
           {R"({"mode":"fixed","quality":0,"minQuality":0,"maxQuality":255})", true, 1, 1, 100, 0.99, true},
           {R"({"mode":"fixed","quality":150})", true, 100, 50, 92, 0.99, true},
           {R"({"mode":"ssim","ssimTarget":0.3,"keepMetadata":false})", false, 82, 50, 92, 0.5, false},
           {R"({"mode":"ssim","ssimTarget":1.2,"keepMetadata":true})", false, 82, 50, 92, 1.0, true},
           {R"({"mode":"ssim","ssimTarget":1})", false, 82, 50, 92, 1.0, true},
       }) {
    SCOPED_TRACE(c.json);
    auto o = read_options(Json::parse(c.json));
    ASSERT_TRUE(o.ok()) << o.error().message;
    EXPECT_EQ(o->fixed(), c.fixed);
    EXPECT_EQ(o->fixed_quality(), c.fixed_q);
    EXPECT_EQ(o->search_min(), c.lo);
    EXPECT_EQ(o->search_max(), c.hi);
    EXPECT_DOUBLE_EQ(o->target(), c.target);
    EXPECT_EQ(o->keeps_metadata(), c.keep);
  }
}

TEST(Options, BadRecordsGetTheDecoderDescription) {
  struct Case {
    const char* json;
    const char* want;
  };
  // Clamping applies only to values that fit the field's type: 150 is accepted and lowered to 100,
  // while 256 and -1 are refused. The record without a mode but with quality 300 reports the
  // quality, so a bad value found while reading comes before a missing field.
  for (const auto& c : std::initializer_list<Case>{
           {R"({})", "missing field `mode`"},
           {R"({"mode":null})", "invalid type: null, expected a string"},
           {R"({"mode":"ssim","quality":256})", "invalid value: integer `256`, expected u8"},
           {R"({"mode":"ssim","minQuality":-1})", "invalid value: integer `-1`, expected u8"},
           {R"({"mode":"ssim","maxQuality":5.5})", "invalid type: floating point `5.5`, expected u8"},
           {R"({"mode":"ssim","ssimTarget":"0.9"})", "invalid type: string \"0.9\", expected f64"},
           {R"({"mode":"ssim","keepMetadata":1})", "invalid type: integer `1`, expected a boolean"},
           {R"({"quality":300})", "invalid value: integer `300`, expected u8"},
           {R"("ssim")", "invalid type: string \"ssim\", expected struct OptimizeOptions"},
       }) {
    SCOPED_TRACE(c.json);
    auto o = read_options(Json::parse(c.json));
    ASSERT_FALSE(o.ok());
    EXPECT_EQ(o.error().message, c.want);
  }
  // As the page sees it, through the command's argument extraction.
  auto args = lib::extract_args(*lib::find_command("optimize_image"),
                                Json::parse(R"({"inputPath":"a","outputPath":"b","options":{}})"), nullptr);
  ASSERT_FALSE(args.ok());
  // The command layer puts the argument and command names in front and passes the decoder's
  // description on unchanged.
  EXPECT_EQ(args.error().message, "invalid args `options` for command `optimize_image`: missing field `mode`");
}

}  // namespace
}  // namespace vamoli::optimize
