// HLS packaging: the recipe, the folder name, ffmpeg's arguments and progress lines, the attempts
// against a fake ffmpeg, and whole packages made by the real ffmpeg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "graduellatv/package.h"
#include "support.h"

namespace vamoli::graduellatv {
namespace {

namespace fs = std::filesystem;
using testing::Clips;
using testing::Scratch;
using testing::write_script;

// Packaging is tested in the order it runs: the JSON recipe is parsed, the id becomes a folder
// name, each attempt gets its argument list, ffmpeg's progress is folded into a state, and
// `build_package` puts these together. `package_with_fake` runs that last step against a shell
// script that logs its arguments and can refuse chosen attempts. It gathers the result, progress
// records, error output and calls in a `Run`. The script's log and the package both live in the
// test's `Scratch` folder, so each run needs a fresh one.
Json rendition(const char* label, int w, int h) {
  return {{"label", label}, {"width", w}, {"height", h}, {"videoBitrateKbps", 400}, {"maxrateKbps", 428},
          {"bufsizeKbps", 600}, {"audioBitrateKbps", 64}};
}

// A mistake in a test's own recipe throws the parser's message here, instead of showing up later
// as a wrong result.
PackageRecipe recipe_of(Json json) {
  auto r = read_package_recipe(json);
  if (!r) throw std::runtime_error(r.error().message);
  return *r;
}

TEST(PackageRecipe, RefusesWhatDoesNotMatch) {
  // The extra key `x` must not stop the recipe from being read.
  const Json good{{"codec", "h264"}, {"segmentSeconds", 2}, {"renditions", {rendition("240p", 426, 240)}}, {"x", 1}};
  auto ok = read_package_recipe(good);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->renditions.at(0).bufsize_kbps, 600u);

  // Answers a changed copy of the good recipe. A discarded value is the signal to remove the key,
  // because null is a value in its own right and would leave the key present.
  auto with = [&](const char* key, Json value) {
    Json j = good;
    if (value.is_discarded()) j.erase(key);
    else j[key] = value;
    return j;
  };
  Json bad_rendition = rendition("240p", 426, 240);
  // This is 2^32, one more than a u32 can hold; narrowing it without a check would give 0.
  bad_rendition["height"] = 4294967296;
  // An integer outside the range is an invalid value, while 2.5 is already an invalid type. The
  // last case has a label only, so `width` is the first field reported as missing.
  const std::pair<Json, const char*> cases[] = {
      {Json::array(), "invalid type: sequence, expected struct PackageRecipe"},
      {with("codec", Json(Json::value_t::discarded)), "missing field `codec`"},
      {with("segmentSeconds", -1), "invalid value: integer `-1`, expected u32"},
      {with("segmentSeconds", 2.5), "invalid type: floating point `2.5`, expected u32"},
      {with("renditions", Json::object()), "invalid type: map, expected a sequence"},
      {with("renditions", Json::array({bad_rendition})), "invalid value: integer `4294967296`, expected u32"},
      {with("renditions", Json::array({Json{{"label", "x"}}})), "missing field `width`"},
  };
  for (const auto& [json, message] : cases) {
    auto r = read_package_recipe(json);
    ASSERT_FALSE(r) << json.dump();
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(PackageRecipe, FolderNameKeepsOnlySafeCharacters) {
  // Characters outside ASCII letters, digits, `-` and `_` are dropped, not replaced: `vídeo ção`
  // loses `í`, the space, `ç` and `ã` and becomes `vdeoo`. When nothing is left, as with `../../`,
  // a fixed name is used, so the package does not land in the parent folder itself.
  const std::pair<const char*, const char*> cases[] = {
      {"abc-123_X", "abc-123_X"}, {"a b/c\\..d", "abcd"}, {"vídeo ção", "vdeoo"}, {"", "sem-id"}, {"../../", "sem-id"}};
  for (const auto& [id, name] : cases) EXPECT_EQ(package_folder_name(id), name) << id;
}

TEST(PackageArgs, AttemptsAndCodecs) {
  auto h264 = recipe_of({{"codec", "h264"}, {"segmentSeconds", 6}, {"renditions", {rendition("720p", 1280, 720)}}});
  auto r = h264.renditions[0];
  // The whole list is compared, order included, because ffmpeg applies options to the next file
  // named after them. The `?` in `0:a:0?` makes the audio track optional, so a clip without sound
  // does not fail at this point.
  EXPECT_THAT(rendition_args(Attempt::Compatible, h264, r, "/v/in.mp4", "/w/720p"),
              ::testing::ElementsAre(
                  "-y", "-i", "/v/in.mp4", "-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-vf",
                  "scale=w=1280:h=720:force_original_aspect_ratio=decrease:force_divisible_by=2,format=yuv420p", "-c:v",
                  "libx264", "-profile:v", "main", "-preset", "veryfast", "-sc_threshold", "0", "-g", "48", "-keyint_min",
                  "48", "-b:v", "400k", "-maxrate", "428k", "-bufsize", "600k", "-c:a", "aac", "-ar", "48000", "-b:a",
                  "64k", "-max_muxing_queue_size", "4096", "-avoid_negative_ts", "make_zero", "-hls_time", "6",
                  "-hls_playlist_type", "vod", "-hls_segment_filename", "/w/720p/segment_%04d.ts", "/w/720p/playlist.m3u8"));

  auto h265 = h264;
  h265.codec = "h265";
  // The recovery flags stand before `-i` because they concern reading the input. Without audio,
  // `-an` takes the place of the AAC options and the audio map is gone. H.265 also changes the
  // container: fragmented MP4 segments with a separate `init.mp4` instead of `.ts` files, and the
  // `hvc1` tag, which Apple players expect.
  EXPECT_THAT(rendition_args(Attempt::RecoverNoAudio, h265, r, "/v/in.mp4", "/w/720p"),
              ::testing::ElementsAre(
                  "-y", "-fflags", "+genpts+discardcorrupt", "-err_detect", "ignore_err", "-analyzeduration", "200M",
                  "-probesize", "200M", "-i", "/v/in.mp4", "-map", "0:v:0", "-sn", "-dn", "-vf",
                  "scale=w=1280:h=720:force_original_aspect_ratio=decrease:force_divisible_by=2,format=yuv420p", "-c:v",
                  "libx265", "-tag:v", "hvc1", "-preset", "veryfast", "-sc_threshold", "0", "-g", "48", "-keyint_min",
                  "48", "-b:v", "400k", "-maxrate", "428k", "-bufsize", "600k", "-an", "-max_muxing_queue_size", "4096",
                  "-avoid_negative_ts", "make_zero", "-hls_time", "6", "-hls_playlist_type", "vod", "-hls_segment_type",
                  "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", "/w/720p/segment_%04d.m4s",
                  "/w/720p/playlist.m3u8"));

  auto second = rendition_args(Attempt::RecoverMp4, h264, r, "/v/in.mp4", "/w/720p");
  // The filter is looked up by its neighbour `-b:a`, so this check does not depend on how many
  // options come earlier.
  auto at = std::find(second.begin(), second.end(), "-b:a");
  ASSERT_NE(at, second.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 4), (std::vector<std::string>{"-b:a", "64k", "-af", "aresample=async=1:first_pts=0"}));
  EXPECT_EQ(second.at(1), "-fflags");

  auto upper = h264;
  upper.codec = "H265";  // only the exact text selects H.265
  auto args = rendition_args(Attempt::Compatible, upper, r, "/v/in.mp4", "/w/720p");
  // A codec text that is not recognised falls back to H.264 and is not an error.
  EXPECT_NE(std::find(args.begin(), args.end(), "libx264"), args.end());
}

TEST(PackageProgressLines, Fold) {
  ProgressState s;
  struct Step {
    const char* key;
    const char* value;
    bool ends;
  };
  // Values are cleaned before use: ` 2x ` gives 2.0, `+123` gives 123, and an fps of 0.00 counts
  // as unknown. 1500000 microseconds of a 3-second clip is 50 percent. `frame` changes nothing,
  // and only `progress` closes a block, whether it says `continue` or `end`.
  const Step steps[] = {{"fps", "0.00", false},         {"speed", " 2x ", false},      {"bitrate", "1234.5kbits/s", false},
                        {"total_size", "+123", false},  {"out_time_us", "1500000", false}, {"frame", "9", false},
                        {"progress", "continue", true}};
  for (const auto& st : steps) EXPECT_EQ(parse_ffmpeg_progress(s, st.key, st.value, 3.0), st.ends) << st.key;
  EXPECT_EQ(s.fps, std::nullopt);
  EXPECT_EQ(s.speed, 2.0);
  EXPECT_EQ(s.bitrate_kbps, 1234.5);
  EXPECT_EQ(s.bytes_written, 123u);
  EXPECT_DOUBLE_EQ(s.stage_percent, 50);

  // `N/A` clears the speed, bitrate and size left by the previous block, but not the percentage,
  // so the progress bar does not jump back.
  const Step more[] = {{"fps", "29.5", false}, {"speed", "N/A", false}, {"bitrate", "N/A", false},
                       {"total_size", "N/A", false}, {"out_time_us", "N/A", false}, {"progress", "end", true}};
  for (const auto& st : more) EXPECT_EQ(parse_ffmpeg_progress(s, st.key, st.value, 3.0), st.ends) << st.key;
  EXPECT_EQ(s.fps, 29.5);
  EXPECT_EQ(s.speed, std::nullopt);
  EXPECT_EQ(s.bitrate_kbps, std::nullopt);
  EXPECT_EQ(s.bytes_written, std::nullopt);
  EXPECT_DOUBLE_EQ(s.stage_percent, 50);  // kept

  // The percentage is clamped: a negative time gives 0, and 9 seconds of a 3-second clip would be
  // 300 but gives 100.
  for (auto [value, percent] : {std::pair{"-5", 0.0}, {"9000000", 100.0}}) {
    parse_ffmpeg_progress(s, "out_time_us", value, 3.0);
    EXPECT_DOUBLE_EQ(s.stage_percent, percent) << value;
  }
  parse_ffmpeg_progress(s, "out_time_us", "1000000", 0);  // no duration: unchanged
  EXPECT_DOUBLE_EQ(s.stage_percent, 100);
}

// A fake ffmpeg: writes a line into the file named by its output argument, prints two progress
// blocks, and fails when its arguments match FAIL (a shell case pattern). The attempts differ in
// their arguments: "-y -i" only in the first, "aresample" only in the second, "-an" only in the third.
constexpr const char* kFakeFfmpeg = R"(
echo "$*" >> "$(dirname "$0")/calls"
for a; do case "$a" in *playlist.m3u8|*poster.jpg) out="$a";; esac; done
[ -n "$BIG_STDERR" ] && head -c 1048576 /dev/zero | tr '\0' e >&2
case "$*" in $FAIL) echo "refused" >&2; echo "  second line" >&2; exit 1;; esac
echo "frame=1"; echo "fps=12.5"; echo "speed=1.5x"; echo "out_time_us=1500000"; echo "progress=continue"
echo "ignored line"; echo " out_time_us = 99000000 "; echo "progress=end"
echo data > "$out"
)";

// What one packaging run leaves behind. `result` starts as an error, so a `Run` does not look
// successful before it is filled.
struct Run {
  Result<Json> result = Error{""};
  std::vector<Json> records;
  std::string stderr_text;
  std::vector<std::string> calls;
  fs::path work;
};

// `fail` is placed between single quotes in the script, so it must not contain one itself. The
// shell uses it as a pattern for the whole argument text, and an empty one matches no real call,
// so nothing is refused.
Run package_with_fake(const Scratch& dir, const std::string& fail, const Json& recipe, const char* big = "") {
  auto ffmpeg = write_script(dir.path / "bin" / "ffmpeg",
                             std::string("FAIL='") + fail + "'\nBIG_STDERR='" + big + "'\n" + kFakeFfmpeg);
  Run run;
  // Only ffmpeg is faked. The real ffprobe reads the clip, so the size, frame rate and duration in
  // the result are genuine.
  PackageJob job{{ffmpeg, fs::path("/usr/bin/ffprobe")}, dir.path / "cache", Clips::get().av.string(), "vid 1/é",
                 recipe_of(recipe), [&](Json r) { run.records.push_back(std::move(r)); }};
  // The id `vid 1/é` loses its space, slash and accented letter, which leaves `vid1`.
  run.work = dir.path / "cache" / "gtv-package" / "vid1";
  ::testing::internal::CaptureStderr();
  run.result = build_package(job);
  run.stderr_text = ::testing::internal::GetCapturedStderr();
  // The script appends one line per run, so the index in `calls` is the order of the ffmpeg runs.
  std::istringstream calls(testing::read_file(dir.path / "bin" / "calls"));
  for (std::string line; std::getline(calls, line);) run.calls.push_back(line);
  return run;
}

// Two renditions and the poster make three steps, which is the total that the progress records are
// checked against.
const Json kTwo{{"codec", "h264"},
                {"segmentSeconds", 2},
                {"renditions", {rendition("240p", 426, 240), rendition("144p", 256, 144)}}};

TEST(BuildPackage, RetryAfterAFailedFirstAttemptAndItsProgress) {
  Scratch dir;
  // This file is not in the expected list below, so the folder has to be emptied before packaging
  // starts.
  testing::write_file(dir.path / "cache" / "gtv-package" / "vid1" / "old.txt", "from an earlier run");
  // The pattern is anchored at the start of the arguments. Recovery attempts put `-fflags` between
  // `-y` and `-i`, so only the first attempt at 240p is refused.
  auto run = package_with_fake(dir, "-y -i *240p/playlist.m3u8*", kTwo);
  ASSERT_TRUE(run.result) << run.result.error().message;
  const auto& r = *run.result;
  EXPECT_EQ(r["dir"], run.work.string());
  // The files are sorted by path, so 144p comes first although it is made second; `renditions`
  // keeps the order of the recipe.
  EXPECT_EQ(r["files"], Json({"144p/playlist.m3u8", "240p/playlist.m3u8", "thumbs/poster.jpg"}));
  // The script writes `data` and a newline, 5 bytes per file, so the two playlists and the poster
  // add up to 15.
  EXPECT_EQ(r["renditions"], Json::parse(R"([{"label":"240p","sizeBytes":5},{"label":"144p","sizeBytes":5}])"));
  EXPECT_EQ(r["hasPoster"], true);
  EXPECT_EQ(r["totalBytes"], 15);
  EXPECT_EQ(r["width"], 320);
  EXPECT_EQ(r["fps"], 30.0);
  // A failed attempt that is later made good leaves one line, with ffmpeg's own lines trimmed and
  // joined by ` | `.
  EXPECT_EQ(run.stderr_text, "[GraduellaTv] 240p falhou em compatível: ffmpeg falhou: refused | second line\n");
  ASSERT_EQ(run.calls.size(), 4u);  // 240p twice, 144p, poster
  EXPECT_THAT(run.calls[1], ::testing::HasSubstr("aresample=async=1:first_pts=0"));
  EXPECT_THAT(run.calls[3], ::testing::HasSubstr("-vf thumbnail=300,scale=1280:-2 -frames:v 1 -q:v 2 "));
  EXPECT_THAT(run.calls[3], ::testing::EndsWith("thumbs/poster.jpg -progress pipe:1 -nostats"));

  // The script reports 1.5 seconds. The share is worked out from the probed duration, since the
  // clip need not last exactly 3 seconds; at 3 seconds `half` would be 50.
  const double d = r["durationSeconds"].get<double>();
  const double half = 1.5 / d * 100;
  struct Expected {
    const char* stage;
    int step;
    double percent, stage_percent;
    bool measured;
  };
  // The overall percentage is the finished steps plus the share of the current one, over three.
  // With `half` at 50, 240p goes from 16.7 to 33.3 and 144p from 50 to 66.7. The script's closing
  // block adds no measured record: the 100 percent record that follows has no speed or fps. The
  // refused attempt reports nothing measured either.
  const Expected expected[] = {
      {"probe", 0, 0, 0, false},
      {"240p", 0, 0, 0, false},  // before the second attempt
      {"240p", 0, half / 3, half, true},
      {"240p", 0, 100.0 / 3, 100, false},
      {"144p", 1, (half / 100 + 1) / 3 * 100, half, true},
      {"144p", 1, 200.0 / 3, 100, false},
      {"poster", 2, 200.0 / 3, 0, false},
      {"done", 3, 100, 100, false},
  };
  // This has to stop the test, because the loop below indexes the records by position.
  ASSERT_EQ(run.records.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& rec = run.records[i];
    const auto& e = expected[i];
    std::vector<std::string> keys;
    for (const auto& item : rec.items()) keys.push_back(item.key());
    // The order of the keys is part of the check, so records must keep the order in which their
    // fields were added.
    EXPECT_THAT(keys, ::testing::ElementsAre("stage", "percent", "stagePercent", "stepIndex", "stepTotal", "fps", "speed",
                                             "bitrateKbps", "bytesWritten"));
    EXPECT_EQ(rec["stage"], e.stage) << i;
    EXPECT_EQ(rec["stepIndex"], e.step) << i;
    EXPECT_EQ(rec["stepTotal"], 3) << i;
    EXPECT_NEAR(rec["percent"].get<double>(), e.percent, 1e-9) << i;
    EXPECT_NEAR(rec["stagePercent"].get<double>(), e.stage_percent, 1e-9) << i;
    // Unknown measures are sent as null and not left out, so the set of keys is the same in every
    // record.
    EXPECT_EQ(rec["fps"], e.measured ? Json(12.5) : Json(nullptr)) << i;
    EXPECT_EQ(rec["speed"], e.measured ? Json(1.5) : Json(nullptr)) << i;
    EXPECT_EQ(rec["bitrateKbps"], nullptr) << i;
  }
}

TEST(BuildPackage, Failures) {
  struct Case {
    const char* name;
    const char* fail;
    Json recipe;
    const char* message;  // prefix
    int traces;
  };
  Json bad_label = kTwo;
  // In the first case 240p succeeds and all three attempts at 144p match the pattern; the message
  // then lists each attempt's cause in order. An empty list of renditions is refused as an error
  // of its own, not packaged as a lone poster.
  const Case cases[] = {
      {"three failures of the second rendition", "*144p/playlist.m3u8*", kTwo,
       "Não foi possível converter 144p após 3 tentativas. compatível: ffmpeg falhou: refused | second line || "
       "recuperação de MP4: ffmpeg falhou: refused | second line || recuperação sem áudio: ffmpeg falhou: refused | "
       "second line",
       3},
      {"no renditions", "", Json{{"codec", "h264"}, {"segmentSeconds", 2}, {"renditions", Json::array()}},
       "A receita do servidor veio sem qualidades.", 0},
  };
  for (const auto& c : cases) {
    Scratch dir;
    auto run = package_with_fake(dir, c.fail, c.recipe);
    ASSERT_FALSE(run.result) << c.name;
    EXPECT_EQ(run.result.error().message, c.message) << c.name;
    // Each failed attempt writes one line, so counting newlines counts the attempts.
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), c.traces) << c.name;
    EXPECT_FALSE(fs::exists(run.work / "thumbs")) << c.name;  // no poster after a failed rendition
  }

  // A label is used as a folder name and is refused when unfit, unlike the id, which is stripped.
  // An empty label or `.` would mean the package folder itself.
  for (const char* label : {"", ".", "..", "a/b", "a\\b", "../x"}) {
    Scratch dir;
    Json recipe{{"codec", "h264"}, {"segmentSeconds", 2}, {"renditions", {rendition(label, 256, 144)}}};
    auto run = package_with_fake(dir, "", recipe);
    ASSERT_FALSE(run.result) << label;
    EXPECT_EQ(run.result.error().message, std::string("Falha ao criar ") + label + ": nome de pasta inválido");
    // The label is refused before ffmpeg is started for it.
    EXPECT_TRUE(run.calls.empty()) << label;
    EXPECT_EQ(std::distance(fs::directory_iterator(run.work), fs::directory_iterator()), 0) << label;
    // From inside `vid1`, the label `../x` would have created this folder next to the package.
    EXPECT_FALSE(fs::exists(dir.path / "cache" / "gtv-package" / "x")) << label;
  }
}

// 1 MiB is far more than a pipe holds by default on Linux. A runner that read only the progress
// output would leave the script blocked on its error output, and both would wait forever.
TEST(BuildPackage, PosterFailureAndChattyStderr) {
  Scratch dir;
  Json one{{"codec", "h264"}, {"segmentSeconds", 2}, {"renditions", {rendition("144p", 256, 144)}}};
  // The fake writes 1 MiB of error output before any progress: both pipes must be drained.
  auto run = package_with_fake(dir, "*thumbnail=300*", one, "yes");
  ASSERT_TRUE(run.result) << run.result.error().message;
  // A missing poster does not fail the package; it is only marked as absent and left out of the
  // files.
  EXPECT_EQ((*run.result)["hasPoster"], false);
  EXPECT_EQ((*run.result)["files"], Json({"144p/playlist.m3u8"}));
  // Neither the poster's failure nor the chatter of a successful run is passed on to standard
  // error.
  EXPECT_EQ(run.stderr_text, "");
}

// Whole packages from the real ffmpeg.
TEST(BuildPackage, RealFfmpeg) {
  struct Case {
    const char* codec;
    const char* segment;
  };
  for (const auto& c : {Case{"h264", "segment_0000.ts"}, Case{"h265", "segment_0000.m4s"}}) {
    Scratch dir;
    Json recipe{{"codec", c.codec}, {"segmentSeconds", 2}, {"renditions", {rendition("240p", 426, 240), rendition("144p", 256, 144)}}};
    // The H.265 package keeps 240p only, so the check on 144p further down applies to H.264 alone.
    if (std::string(c.codec) == "h265") recipe["renditions"].erase(1);
    // The progress callback is empty here, so packaging has to work without anyone listening.
    PackageJob job{{"/usr/bin/ffmpeg", fs::path("/usr/bin/ffprobe")}, dir.path, Clips::get().av.string(), "real", recipe_of(recipe), {}};
    auto result = build_package(job);
    ASSERT_TRUE(result) << result.error().message;
    const auto& files = (*result)["files"];
    std::vector<std::string> names = files.get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_THAT(names, ::testing::Contains("240p/playlist.m3u8"));
    EXPECT_THAT(names, ::testing::Contains(std::string("240p/") + c.segment));
    EXPECT_THAT(names, ::testing::Contains("thumbs/poster.jpg"));
    if (std::string(c.codec) == "h265") EXPECT_THAT(names, ::testing::Contains("240p/init.mp4"));
    else EXPECT_THAT(names, ::testing::Contains("144p/playlist.m3u8"));
    auto playlist = testing::read_file(dir.path / "gtv-package" / "real" / "240p" / "playlist.m3u8");
    EXPECT_THAT(playlist, ::testing::HasSubstr("#EXT-X-PLAYLIST-TYPE:VOD"));
    // Without this closing tag a player would take the playlist for unfinished and keep reloading
    // it.
    EXPECT_THAT(playlist, ::testing::HasSubstr("#EXT-X-ENDLIST"));
    std::uint64_t total = 0;
    // The total is counted again from the disk. `file_size` throws for a missing file, so each
    // listed name must also exist.
    for (const auto& f : names) total += fs::file_size(dir.path / "gtv-package" / "real" / f);
    EXPECT_EQ((*result)["totalBytes"], total);
    EXPECT_EQ((*result)["hasPoster"], true);
  }
}

}  // namespace
}  // namespace vamoli::graduellatv
