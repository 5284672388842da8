/*
 * Runs optimize_file on generated JPEGs inside a temporary folder and checks the returned numbers,
 * the bytes on disk and the encodings made on the way. run() supplies the hooks that record
 * encodings and can make a write step fail; the tests then read the output back. In SSIM mode the
 * answer is also worked out by reference_search(), a plain walk over the same encoder and measure,
 * so both must agree exactly. The other tests cover the rules around the search: fixed qualities,
 * the size comparison, metadata, skipped jobs, and originals that must survive a failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.h"
#include "optimize/optimizer.h"
#include "optimize/ssim.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

// Only the mode is set, so the other settings keep their defaults. The expectations below depend
// on them: a search from 50 to 92 with target 0.99, and quality 82 in fixed mode.
OptimizeOptions options(std::string mode = "ssim") { return OptimizeOptions{std::move(mode)}; }

struct Run {
  Result<OptimizeResult> result;
  std::vector<int> encodes;
  std::size_t full_cost = 0;  // encodings with trellis quantisation (Trellis or Full)
};

// The hook writes into locals by reference, so it may be called only while optimize_file is
// running. Qualities are kept in call order, which lets a test ask which encoding came last.
Run run(const fs::path& in, const fs::path& out, const OptimizeOptions& o, const WriteFault& fault = {}) {
  std::vector<int> encodes;
  std::size_t full_cost = 0;
  OptimizeHooks hooks{[&](int q, Coding coding) {
                        encodes.push_back(q);
                        if (coding != Coding::Quick) ++full_cost;
                      },
                      fault};
  auto result = optimize_file({in.string(), out.string(), o, std::nullopt}, hooks);
  return {std::move(result), encodes, full_cost};
}

// The chosen quality, SSIM and bytes worked out step by step: the binary search over quick
// candidates, then full candidates from its quality upward until one reaches the target.
struct Reference {
  // When no quality reaches the target, this is the top of the range with its too low SSIM.
  QualityChoice choice;
  Bytes bytes;
  std::size_t encodes = 0;
  std::size_t full = 0;
};
// The input has to be a JPEG that decodes, because the results are dereferenced unchecked.
Reference reference_search(const Bytes& input, const OptimizeOptions& o) {
  auto source = decode_jpeg_rgb(input);
  auto segments = collect_metadata_segments(input);
  LumaImage reference = luma_downscale(*source);
  Reference out;
  // The quick candidates serve only to find a starting quality: they carry no metadata and no
  // density, and their bytes are dropped once the SSIM is known.
  auto quick = search_quality(o.search_min(), o.search_max(), o.target(), [&](int q) -> Result<double> {
    ++out.encodes;
    return candidate_ssim(reference, *encode_jpeg(*source, q, {}, std::nullopt, Coding::Quick));
  });
  // A passing quick encoding does not prove that the full one at the same quality passes, so the
  // walk starts there and rises by one. If the quick search gives 84 and the full encodings at 84
  // and 85 fall short, 86 is next. The upper bound ends the loop even when nothing passes.
  for (int q = quick->quality;; ++q) {
    ++out.encodes;
    ++out.full;
    out.bytes = *encode_jpeg(*source, q, segments, jfif_density(input), Coding::Full);
    out.choice = {q, *candidate_ssim(reference, out.bytes)};
    if (out.choice.ssim >= o.target() || q >= o.search_max()) return out;
  }
}

TEST(Pipeline, SearchesGeneratedPhotos) {
  struct Case {
    const char* name;
    RgbImage photo;
    int input_quality;
    int want_min_q, want_max_q;
    // The 9 for the flat photo is seven quick encodings for a search over 50 to 92, one probe and
    // one full encoding. The 2 for grain is a quick and a full encoding at 92, since the top needs
    // no probe.
    std::size_t want_max_encodes;  // quick search encodings plus the full ones (probe included)
    bool want_skipped;
  };
  Case cases[] = {
      {"flat: every quality passes, down to the minimum", make_photo(1200, 800, Scene::Flat), 98, 50, 50, 9, false},
      {"detailed: a quality inside the range", make_photo(1000, 700, Scene::Detailed), 98, 51, 91, 12, false},
      {"grain: below the target already at the top", make_photo(400, 300, Scene::Noise), 100, 92, 92, 2, false},
      {"already small: the candidate is larger", make_photo(1000, 700, Scene::Detailed), 40, 50, 92, 9, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes input = encode(c.photo, c.input_quality, Coding::Full);
    write_file(dir / "in.jpg", input);
    auto [result, encodes, run_full_cost] = run(dir / "in.jpg", dir / "out.jpg", options());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_GE(result->quality_used, c.want_min_q);
    EXPECT_LE(result->quality_used, c.want_max_q);
    EXPECT_LE(encodes.size(), c.want_max_encodes);
    // A search that encoded anything else after its final choice would fail here.
    EXPECT_EQ(encodes.back(), result->quality_used);
    EXPECT_EQ(result->skipped, c.want_skipped);
    EXPECT_EQ(result->width, c.photo.width);
    EXPECT_EQ(result->height, c.photo.height);
    EXPECT_EQ(result->original_size, input.size());

    // A walk that passes at its first step counts one full encoding, while the run may spend two,
    // the probe and the final one; the floor of 2 in the cost check below allows for that.
    Reference want = reference_search(input, options());
    EXPECT_EQ(result->quality_used, want.choice.quality);
    // Exact equality of doubles is right here: both sides apply the same computation to the same
    // bytes.
    EXPECT_EQ(result->ssim, want.choice.ssim);
    // The search's road differs from the reference's step by step walk, never its result; past
    // the probe it makes no more encodings with trellis quantisation (the costly part) than the
    // walk.
    EXPECT_LE(run_full_cost, std::max<std::size_t>(want.full, 2));
    // The written candidate meets the target unless even the highest quality cannot.
    if (result->quality_used < 92) {
      EXPECT_GE(result->ssim, 0.99);
    }
    // Checked on the reference's bytes because a skipped run writes the input, not the candidate.
    EXPECT_TRUE(progressive(want.bytes));
    auto decoded = candidate_ssim(luma_downscale(*decode_jpeg_rgb(input)), want.bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, result->ssim);
    Bytes written = read_file(dir / "out.jpg");
    if (c.want_skipped) {
      // A skipped run reports the input's own size as the new size, so the savings are exactly
      // zero.
      EXPECT_EQ(written, input);
      EXPECT_EQ(result->new_size, input.size());
      EXPECT_EQ(result->saved_bytes, 0u);
      EXPECT_EQ(result->saved_pct, 0.0);
    } else {
      EXPECT_EQ(written, want.bytes);
      EXPECT_EQ(result->new_size, written.size());
      // The unsigned subtraction cannot wrap, since a candidate is written only when it is smaller
      // than the input.
      EXPECT_EQ(result->saved_bytes, input.size() - written.size());
      EXPECT_DOUBLE_EQ(result->saved_pct, 100.0 * double(result->saved_bytes) / double(input.size()));
    }
    // Any temporary file left beside the output would show up as a third name.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.jpg", "out.jpg"}));
  }
}

TEST(Pipeline, FixedModeEncodesOnceAndReportsItsSsim) {
  TempDir dir;
  Bytes input = encode(make_photo(600, 400, Scene::Detailed), 100);
  write_file(dir / "in.jpg", input);
  // An unset quality becomes 82, and values outside 1 to 100 are clamped: 0 gives 1 and 150, which
  // still fits the byte, gives 100.
  for (auto [quality, want] : {std::pair<std::optional<std::uint8_t>, int>{std::nullopt, 82}, {0, 1}, {150, 100}}) {
    OptimizeOptions o = options("fixed");
    o.quality = quality;
    auto [result, encodes, full_cost] = run(dir / "in.jpg", dir / "out.jpg", o);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(encodes, std::vector<int>{want});
    EXPECT_EQ(result->quality_used, want);
    auto ssim = candidate_ssim(luma_downscale(*decode_jpeg_rgb(input)), read_file(dir / "out.jpg"));
    // After a skip the output holds the input itself, so measuring it would say nothing about the
    // candidate's SSIM.
    if (!result->skipped) {
      EXPECT_EQ(result->ssim, *ssim);
    }
  }
}

// Pads the input after its end marker so that it is exactly `size` bytes: same pixels, same
// metadata, another length.
Bytes padded(Bytes jpeg, std::size_t size) {
  // A size below the current length would cut the JPEG instead of padding it, so callers must pass
  // at least that length.
  jpeg.resize(size, 0);
  return jpeg;
}

TEST(Pipeline, WritesOnlyACandidateStrictlySmallerThanTheInput) {
  TempDir dir;
  Bytes input = encode(make_photo(300, 200, Scene::Detailed), 40);
  write_file(dir / "probe.jpg", input);
  OptimizeOptions o = options("fixed");
  o.quality = 90;
  auto probe = run(dir / "probe.jpg", dir / "probe-out.jpg", o);
  ASSERT_TRUE(probe.result.ok());
  ASSERT_TRUE(probe.result->skipped);  // the q90 candidate is larger than this q40 input
  // The skipped output is a copy of the input; the candidate's own length is what the rule compares.
  std::size_t candidate =
      encode_jpeg(*decode_jpeg_rgb(input), 90, {}, jfif_density(input), Coding::Full)->size();
  // Also keeps padded() valid: the smallest size asked for below is candidate - 1, which is then
  // no shorter than the input.
  ASSERT_GT(candidate, input.size());

  struct Case {
    std::size_t input_size;
    bool want_skipped;
  };
  // Three sizes around the limit. An input of exactly the candidate's length is still skipped, as
  // nothing would be saved; one byte more and the candidate is written.
  for (auto [size, want_skipped] : std::initializer_list<Case>{
           {candidate - 1, true}, {candidate, true}, {candidate + 1, false}}) {
    SCOPED_TRACE(size);
    Bytes in = padded(input, size);
    write_file(dir / "in.jpg", in);
    // The padding changes neither pixels nor metadata, so the candidate has the same length in all
    // three cases and only the input's size decides.
    auto [result, encodes, full_cost] = run(dir / "in.jpg", dir / "out.jpg", o);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->skipped, want_skipped);
    EXPECT_EQ(fs::file_size(dir / "out.jpg"), want_skipped ? size : candidate);
  }
}

TEST(Pipeline, KeepsOrDropsMetadata) {
  // Tag 274 holds the 6 that comes back in orientation_segment(6). Tags 282, 283 and 296 supply
  // the density expected at the end, where the unit is written as 2 rather than 3.
  const MetadataSegment exif{SegmentKind::App1,
                             exif_payload(Endian::Big, {short_tag(274, 6), rational_tag(282, 72, 1),
                                                        rational_tag(283, 72, 1), short_tag(296, 3)})};
  // The explicit length is needed because the text has a NUL in the middle, where conversion from
  // a plain C string would stop.
  const MetadataSegment xmp{SegmentKind::App1, text(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 34))};
  const MetadataSegment rgb_icc{SegmentKind::App2, icc_payload("RGB ")};
  Bytes photo = without_jfif(encode(make_photo(400, 300, Scene::Detailed), 98));
  // The 0xED and 0xFE segments are in none of the expected lists: they must not come back from the
  // output even when metadata is kept.
  auto source_with = [&](const MetadataSegment& icc) {
    return with_segments(photo, {segment(0xE1, exif.payload), segment(0xED, text("Photoshop 3.0")),
                                 segment(0xE1, xmp.payload), segment(0xE2, icc.payload), segment(0xFE, text("note"))});
  };
  struct Case {
    const char* name;
    Bytes input;
    std::optional<bool> keep;
    std::vector<MetadataSegment> want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"kept by default", source_with(rgb_icc), std::nullopt, {exif, xmp, rgb_icc}},
           {"a CMYK profile is not put on RGB output", source_with({SegmentKind::App2, icc_payload("CMYK")}), true,
            {exif, xmp}},
           {"dropped, but the orientation stays", source_with(rgb_icc), false, {orientation_segment(6)}},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "in.jpg", c.input);
    OptimizeOptions o = options();
    o.keep_metadata = c.keep;
    auto [result, encodes, full_cost] = run(dir / "in.jpg", dir / "out.jpg", o);
    ASSERT_TRUE(result.ok()) << result.error().message;
    // A skipped run would copy the input, and the checks below would then look at the source's
    // metadata instead of the encoder's.
    ASSERT_FALSE(result->skipped);
    Bytes out = read_file(dir / "out.jpg");
    EXPECT_EQ(collect_metadata_segments(out), c.want);
    EXPECT_EQ(jfif_density(out), (Density{2, 72, 72}));  // from EXIF, whatever is kept
  }
}

TEST(Pipeline, SkippedJobsCopyOrLeaveTheFileAlone) {
  TempDir dir;
  Bytes small = encode(make_photo(300, 200, Scene::Detailed), 30);
  write_file(dir / "in.jpg", small);
  struct stat before {};
  ::stat((dir / "in.jpg").c_str(), &before);

  OptimizeOptions top = options("fixed");
  top.quality = 100;  // far larger than the q30 input: always skipped
  auto same = run(dir / "in.jpg", dir / "in.jpg", top);
  ASSERT_TRUE(same.result.ok());
  ASSERT_TRUE(same.result->skipped);
  struct stat after {};
  ::stat((dir / "in.jpg").c_str(), &after);
  // Replacing the file through a rename would give it another inode, and rewriting it in place
  // would move its modification time. Both unchanged means the file was not written at all.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // With another output path a skip still has to deliver a file, here in a folder that does not
  // exist yet.
  auto other = run(dir / "in.jpg", dir / "copy/in.jpg", top);
  ASSERT_TRUE(other.result.ok());
  EXPECT_TRUE(other.result->skipped);
  EXPECT_EQ(read_file(dir / "copy/in.jpg"), small);
}

TEST(Pipeline, FailuresLeaveTheOriginalInPlace) {
  TempDir dir;
  Bytes whole = encode(make_photo(500, 400, Scene::Detailed), 98);
  // Two thirds of the file keep the headers and part of the image data, so the failure comes from
  // decoding rather than from reading.
  Bytes truncated(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
  struct Case {
    const char* name;
    Bytes input;
    // Returning true makes the given step fail; an empty function injects nothing.
    WriteFault fault;
    const char* want_prefix;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"truncated source", truncated, {}, "Falha ao decodificar JPEG: "},
           {"rename fails", whole, [](WriteStep s) { return s == WriteStep::Replace; },
            "Não foi possível concluir a gravação: "},
       }) {
    SCOPED_TRACE(c.name);
    write_file(dir / "photo.jpg", c.input);
    ::chmod((dir / "photo.jpg").c_str(), 0600);
    // Input and output are the same path, so a half-finished write would destroy the only copy.
    auto [result, encodes, full_cost] = run(dir / "photo.jpg", dir / "photo.jpg", options(), c.fault);
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // system's own text may follow.
    EXPECT_EQ(result.error().message.rfind(c.want_prefix, 0), 0u) << result.error().message;
    EXPECT_EQ(read_file(dir / "photo.jpg"), c.input);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.jpg"});
  }
  auto missing = run(dir / "nothing.jpg", dir / "out.jpg", options());
  ASSERT_FALSE(missing.result.ok());
  EXPECT_EQ(missing.result.error().message, "Não foi possível ler o arquivo: No such file or directory");
}

}  // namespace
}  // namespace vamoli::optimize
