/*
 * Builds JPEG headers and EXIF or ICC payloads byte by byte and checks what the metadata functions
 * make of them. Segments are spliced into a small encoded JPEG or listed by hand; the App1 and
 * App2 ones are then searched for density, orientation or colour profile. Edge cases sit in tables
 * whose want field gives the expected count or value, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "optimize/metadata.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

// Decimal TIFF tag numbers. The fixtures do not derive a type from the tag: resolutions go through
// rational_tag, the unit and orientation through short_tag.
constexpr std::uint16_t kXRes = 282, kYRes = 283, kUnit = 296, kOrientation = 274;

// Encoded once, on first use, and shared; with_segments and without_jfif return new bytes, so it
// stays unchanged.
const Bytes& small_jpeg() {
  static const Bytes jpeg = encode(make_photo(16, 16, Scene::Flat), 90);
  return jpeg;
}

TEST(MetadataSegments, KeepsApp1AndApp2InFileOrderAndNothingElse) {
  Bytes jpeg = with_segments(small_jpeg(), {segment(0xE2, text("icc-1")), segment(0xED, text("photoshop")),
                                            segment(0xE1, text("exif")), segment(0xFE, text("comment")),
                                            segment(0xEE, text("adobe")), segment(0xE1, text("xmp"))});
  auto got = collect_metadata_segments(jpeg);
  // App2 comes first because file order is kept across kinds, not grouped by kind. The payloads
  // exclude the marker and the length.
  std::vector<MetadataSegment> want = {{SegmentKind::App2, text("icc-1")},
                                       {SegmentKind::App1, text("exif")},
                                       {SegmentKind::App1, text("xmp")}};
  EXPECT_EQ(got, want);
}

TEST(MetadataSegments, WalkStopsWhereTheStructureEnds) {
  Bytes soi = {0xFF, 0xD8};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  Bytes app1 = segment(0xE1, text("a"));
  struct Case {
    const char* name;
    Bytes jpeg;
    std::size_t want;
  };
  // Where an app1 follows the stopping point, it shows that the walk does not resume. Markers D0
  // and 01 carry no length: reading FF 01 as one would give 65281, past the end, and a count of 0.
  // In the past-the-end row the length 9 includes its own two bytes, yet only 3 bytes remain from
  // there.
  for (const auto& c : std::initializer_list<Case>{
           {"no start-of-image", cat({{0xFF, 0xD9}, app1, app1}), 0},
           {"five bytes", {0xFF, 0xD8, 0xFF, 0xE1, 0x00}, 0},
           {"stand-alone markers skipped", cat({soi, {0xFF, 0xD0, 0xFF, 0x01}, app1, app1}), 2},
           {"stops at a non-marker byte", cat({soi, app1, {0x00, 0x00, 0x00, 0x00}, app1}), 1},
           {"stops at start-of-scan", cat({soi, app1, {0xFF, 0xDA, 0x00, 0x02}, app1}), 1},
           {"stops at end-of-image", cat({soi, app1, {0xFF, 0xD9, 0x00, 0x00}, app1}), 1},
           {"length below two", cat({soi, app1, {0xFF, 0xE1, 0x00, 0x01}, app1}), 1},
           {"segment past the end", cat({soi, app1, {0xFF, 0xE1, 0x00, 0x09, 'x'}}), 1},
           {"needs four bytes for the next marker", cat({soi, app1, {0xFF, 0xE1, 0x00}}), 1},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collect_metadata_segments(c.jpeg).size(), c.want);
  }
}

TEST(Density, JfifFirstThenExif) {
  auto jfif = [](std::uint8_t unit, std::uint16_t x, std::uint16_t y, std::size_t extra = 0) {
    // Densities are stored high byte first: 300 becomes 0x01, 0x2C.
    Bytes p = {'J', 'F', 'I', 'F', 0, 1, 2, unit, std::uint8_t(x >> 8), std::uint8_t(x), std::uint8_t(y >> 8),
               std::uint8_t(y), 0, 0};
    p.resize(p.size() + extra);
    return segment(0xE0, p);
  };
  // The encoder's own JFIF header is removed, or its density {0, 1, 1} would answer first in the
  // rows that rely on EXIF.
  Bytes bare = without_jfif(small_jpeg());
  struct Case {
    const char* name;
    std::vector<Bytes> segments;
    std::optional<Density> want;
  };
  // A Density is unit, x, y in JFIF's units: 0 for an aspect ratio, 1 per inch, 2 per centimetre.
  // EXIF's unit 3 becomes 2, and an absent unit tag counts as inches. 601/2 is 300.5 and is cut to
  // 300. From the offset 0xFFFFFFF0, adding 16 in 32 bits wraps to 0, so the bounds check must not
  // overflow.
  for (const auto& c : std::initializer_list<Case>{
           {"JFIF 300 dpi", {jfif(1, 300, 300)}, Density{1, 300, 300}},
           {"JFIF aspect ratio", {jfif(0, 2, 1)}, Density{0, 2, 1}},
           {"bad JFIF units passed over", {jfif(3, 300, 300), jfif(2, 118, 118)}, Density{2, 118, 118}},
           {"zero JFIF density passed over", {jfif(1, 0, 300)}, std::nullopt},
           {"JFIF wins over EXIF",
            {jfif(1, 240, 240), segment(0xE1, exif_payload(Endian::Little, {rational_tag(kXRes, 72, 1)}))},
            Density{1, 240, 240}},
           {"EXIF in centimetres (II)",
            {segment(0xE1, exif_payload(Endian::Little, {rational_tag(kXRes, 72, 1), rational_tag(kYRes, 72, 1),
                                                         short_tag(kUnit, 3)}))},
            Density{2, 72, 72}},
           {"EXIF in centimetres (MM)",
            {segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 72, 1), rational_tag(kYRes, 72, 1),
                                                      short_tag(kUnit, 3)}))},
            Density{2, 72, 72}},
           {"EXIF inches, rationals truncated",
            {segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 601, 2), rational_tag(kYRes, 900, 3)}))},
            Density{1, 300, 300}},
           {"EXIF without Y takes X", {segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 96, 1)}))},
            Density{1, 96, 96}},
           {"EXIF zero denominator", {segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 72, 0)}))},
            std::nullopt},
           {"EXIF X past 65535", {segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 70000, 1)}))},
            std::nullopt},
           {"EXIF IFD offset near 2^32",
            {segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 72, 1)}, 0xFFFFFFF0))},
            std::nullopt},
           {"only the first EXIF segment is read",
            {segment(0xE1, exif_payload(Endian::Big, {short_tag(kOrientation, 1)})),
             segment(0xE1, exif_payload(Endian::Big, {rational_tag(kXRes, 72, 1)}))},
            std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    Bytes jpeg = with_segments(bare, c.segments);
    auto got = jfif_density(jpeg);
    if (!got) got = exif_density(collect_metadata_segments(jpeg));
    EXPECT_EQ(got, c.want);
  }
}

TEST(Orientation, ReadFromTheFirstExifAndWrittenBackAlone) {
  for (auto order : {Endian::Little, Endian::Big}) {
    std::vector<MetadataSegment> segments = {
        {SegmentKind::App1, exif_payload(order, {rational_tag(kXRes, 72, 1), short_tag(kOrientation, 6)})}};
    EXPECT_EQ(exif_orientation(segments), 6);
  }
  // The round trip covers the whole valid range, and the density check shows that the written
  // segment brings no resolution of its own.
  for (std::uint16_t o = 1; o <= 8; ++o) {
    MetadataSegment alone = orientation_segment(o);
    EXPECT_EQ(exif_orientation(std::span(&alone, 1)), o);
    EXPECT_EQ(exif_density(std::span(&alone, 1)), std::nullopt);
  }
  // 9 lies just outside 1 to 8, so it reads as no orientation at all.
  std::vector<MetadataSegment> bogus = {{SegmentKind::App1, exif_payload(Endian::Big, {short_tag(kOrientation, 9)})}};
  EXPECT_EQ(exif_orientation(bogus), std::nullopt);
}

TEST(ColourProfile, OnlyAnRgbProfileStaysOnRgbOutput) {
  MetadataSegment exif{SegmentKind::App1, text("Exif")};
  MetadataSegment other_app2{SegmentKind::App2, text("MPF")};
  struct Case {
    const char* name;
    std::vector<MetadataSegment> in;
    std::size_t want;
  };
  // want is how many segments remain. The MPF segment is App2 as well and stays, so the payload
  // decides, not the kind. A grey profile split in two must lose both chunks, leaving exif alone.
  for (const auto& c : std::initializer_list<Case>{
           {"RGB kept", {exif, {SegmentKind::App2, icc_payload("RGB ")}, other_app2}, 3},
           {"CMYK dropped", {exif, {SegmentKind::App2, icc_payload("CMYK")}, other_app2}, 2},
           {"grey dropped with all chunks",
            {{SegmentKind::App2, icc_payload("GRAY", 1, 2)}, {SegmentKind::App2, icc_payload("GRAY", 2, 2)}, exif},
            1},
       }) {
    SCOPED_TRACE(c.name);
    auto out = without_foreign_profile(c.in);
    EXPECT_EQ(out.size(), c.want);
  }
}

}  // namespace
}  // namespace vamoli::optimize
