// The media probe: reading ffprobe's reply, the retry with recovery flags, the error tail, and the
// real ffprobe on generated clips.
#include <gtest/gtest.h>

#include <algorithm>

#include "graduellatv/probe.h"
#include "graduellatv/runner.h"
#include "support.h"

namespace vamoli::graduellatv {
namespace {

using testing::Clips;
using testing::Scratch;
using testing::write_script;

// The probe is tested from its parts outwards. First come the functions that need no process:
// `fps_of_rate` for rate texts, `parse_probe_output` for the JSON reply and `diagnostic_tail` for
// shortening error output. Then `probe_with` is run against `FakeProbe`, a script that logs each
// start, so a test can tell a retry from a single run. The last test gives the real program clips
// with sound, without sound, with sound only and with no media at all.
TEST(Probe, FrameRateTexts) {
  // 24000/1001 is 23.976 and is cut to 23.97. 0.29 times 100 is slightly below 29 in binary
  // floating point, so it is cut to 0.28. A zero or unreadable part gives 0, except that an
  // unreadable divisor is ignored, as in `50/x`.
  const std::pair<const char*, double> cases[] = {
      {"30000/1001", 29.97}, {"24000/1001", 23.97}, {"25/1", 25}, {"30", 30},  {"30/0", 0},
      {"0/1", 0},            {"abc/2", 0},          {"50/x", 50}, {"29/100", 0.28},  // truncation, not rounding
  };
  for (const auto& [rate, fps] : cases) EXPECT_DOUBLE_EQ(fps_of_rate(rate), fps) << rate;
}

TEST(Probe, ReplyFieldsAndFallbacks) {
  struct Case {
    const char* name;
    const char* reply;
    Json expected;
  };
  // The container's duration wins over the stream's, so 3.003 is taken and not 9.0; `N/A` falls
  // back to the stream's 2.5. A negative width and a height sent as text both become 0. Durations
  // are read from text only, so the bare number 3 in the last case counts as none.
  const Case cases[] = {
      {"full reply",
       R"({"streams":[{"codec_type":"audio","codec_name":"aac"},{"codec_type":"video","codec_name":"h264","width":320,
           "height":240,"avg_frame_rate":"30000/1001","r_frame_rate":"30/1","duration":"9.0"}],
           "format":{"duration":"3.003000","size":"1234","format_name":"mov,mp4,m4a,3gp,3g2,mj2"}})",
       {{"durationSeconds", 3.003}, {"width", 320}, {"height", 240}, {"fps", 29.97}, {"videoCodec", "h264"},
        {"audioCodec", "aac"}, {"formatName", "mov,mp4,m4a,3gp,3g2,mj2"}, {"sizeBytes", 1234}}},
      {"stream duration, file-system size, r_frame_rate, no audio",
       R"({"streams":[{"codec_type":"video","codec_name":"hevc","width":-4,"height":"240","avg_frame_rate":"0/0",
           "r_frame_rate":"25/1","duration":"2.5"}],"format":{"duration":"N/A","size":"big"}})",
       {{"durationSeconds", 2.5}, {"width", 0}, {"height", 0}, {"fps", 25.0}, {"videoCodec", "hevc"},
        {"audioCodec", nullptr}, {"formatName", nullptr}, {"sizeBytes", 777}}},
      {"nothing to read", R"({"streams":[{"codec_type":"video","duration":3}]})",
       {{"durationSeconds", 0.0}, {"width", 0}, {"height", 0}, {"fps", 0.0}, {"videoCodec", nullptr},
        {"audioCodec", nullptr}, {"formatName", nullptr}, {"sizeBytes", 777}}},
  };
  for (const auto& c : cases) {
    // 777 plays the size from the file system, used when the reply has no readable one.
    auto info = parse_probe_output(c.reply, 777);
    ASSERT_TRUE(info) << c.name << ": " << info.error().message;
    // Comparing the dumped text also checks the order of the keys.
    EXPECT_EQ(info->to_json().dump(), c.expected.dump()) << c.name;
  }
}

TEST(Probe, RepliesThatFail) {
  // An empty object is valid JSON and fails only for its lack of a video stream. The last text is
  // just a beginning, since the parser's own detail follows it.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"streams":[{"codec_type":"audio","codec_name":"aac"}],"format":{}})", "O arquivo não tem faixa de vídeo."},
      {R"({"format":{}})", "O arquivo não tem faixa de vídeo."},
      {"{\n\n}", "O arquivo não tem faixa de vídeo."},
      {"not json", "Resposta do ffprobe ilegível: "},
  };
  for (const auto& [reply, message] : cases) {
    auto info = parse_probe_output(reply, 0);
    ASSERT_FALSE(info) << reply;
    EXPECT_TRUE(info.error().message.starts_with(message)) << info.error().message;
  }
}

TEST(Probe, DiagnosticTail) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "  line " + std::to_string(i) + "  \n\n";
  EXPECT_EQ(diagnostic_tail(twenty),
            "line 9 | line 10 | line 11 | line 12 | line 13 | line 14 | line 15 | line 16 | line 17 | line 18 | "
            "line 19 | line 20");
  EXPECT_EQ(diagnostic_tail(" \n\t\n"), "erro desconhecido");
  // The byte 0xFF cannot occur in UTF-8, so it is replaced by U+FFFD, three bytes long.
  EXPECT_EQ(diagnostic_tail("bad \xff byte"), "bad \xEF\xBF\xBD byte");
  // The cut counts characters: 5000 two-byte letters keep the last 4000 whole.
  std::string long_line;
  for (int i = 0; i < 5000; ++i) long_line += "é";
  // The letters take 10000 bytes and the last 4000 of them 8000, so the first 2000 bytes go, and
  // the `x` line with them.
  EXPECT_EQ(diagnostic_tail("x\n" + long_line), long_line.substr(2000));
}

// A fake ffprobe that fails unless it gets the recovery flags, and counts its runs.
struct FakeProbe {
  // Declared first, so the folder exists when the constructor writes the script into it.
  Scratch dir;
  std::filesystem::path program;
  // The run is logged before the body starts, so a run that fails is counted too.
  explicit FakeProbe(const std::string& body) { program = write_script(dir.path / "ffprobe", "echo run >> \"$(dirname \"$0\")/runs\"\n" + body); }
  int runs() const {
    auto log = testing::read_file(dir.path / "runs");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
};

TEST(Probe, RecoveryRunOnlyAfterAFailedRun) {
  const char* reply = R"({"streams":[{"codec_type":"video","codec_name":"h264","width":2,"height":2}],"format":{"size":"5"}})";
  {  // normal run fails, recovery succeeds: a clean result
    FakeProbe fake(std::string("case \"$*\" in *+genpts+discardcorrupt*) echo '") + reply +
                   "';; *) echo broken >&2; exit 1;; esac\n");
    // The media path need not exist, because the script never opens it.
    auto info = probe_with(fake.program, "/tmp/x.mp4");
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->width, 2u);
    EXPECT_EQ(info->size_bytes, 5u);
    EXPECT_EQ(fake.runs(), 2);
  }
  {  // both fail: both causes, normal first, with the last 12 lines of each
    // `$1` is the first argument, `-v` in both runs, and it shows up in each kept line. Of 20
    // lines the last 12 remain, e9 to e20, for each attempt separately.
    FakeProbe fake("i=0; while [ $i -lt 20 ]; do i=$((i+1)); echo \"e$i $1\" >&2; done; exit 3\n");
    auto info = probe_with(fake.program, "/tmp/x.mp4");
    ASSERT_FALSE(info);
    std::string p = fake.program.string();
    EXPECT_EQ(info.error().message,
              "Não foi possível analisar o MP4. tentativa normal: " + p +
                  " falhou: e9 -v | e10 -v | e11 -v | e12 -v | e13 -v | e14 -v | e15 -v | e16 -v | e17 -v | e18 -v | "
                  "e19 -v | e20 -v || recuperação: " + p +
                  " falhou: e9 -v | e10 -v | e11 -v | e12 -v | e13 -v | e14 -v | e15 -v | e16 -v | e17 -v | e18 -v | "
                  "e19 -v | e20 -v");
    EXPECT_EQ(fake.runs(), 2);
  }
  // These scripts exit with success, and only a failed process leads to the recovery run.
  for (const char* body : {"echo 'not json'\n", "echo '{\"streams\":[]}'\n"}) {  // a bad reply is not retried
    FakeProbe fake(body);
    EXPECT_FALSE(probe_with(fake.program, "/tmp/x.mp4"));
    EXPECT_EQ(fake.runs(), 1) << body;
  }
  // A program that cannot be started counts as a failed run, so both attempts are made and
  // reported.
  auto missing = probe_with("/nonexistent/ffprobe", "/tmp/x.mp4");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "Não foi possível analisar o MP4. tentativa normal: Falha ao executar /nonexistent/ffprobe: No such file or "
            "directory || recuperação: Falha ao executar /nonexistent/ffprobe: No such file or directory");
}

TEST(Probe, RealFfprobeOnGeneratedClips) {
  const auto& clips = Clips::get();
  auto av = probe_with("/usr/bin/ffprobe", clips.av.string());
  ASSERT_TRUE(av) << av.error().message;
  // Containers round durations to whole frames, so the length is compared with a tolerance.
  EXPECT_NEAR(av->duration_seconds, 3.0, 0.1);
  EXPECT_EQ(av->width, 320u);
  EXPECT_EQ(av->height, 240u);
  EXPECT_DOUBLE_EQ(av->fps, 30);
  EXPECT_EQ(av->video_codec, "h264");
  EXPECT_EQ(av->audio_codec, "aac");
  EXPECT_EQ(av->format_name, "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(av->size_bytes, std::filesystem::file_size(clips.av));

  auto silent = probe_with("/usr/bin/ffprobe", clips.silent.string());
  ASSERT_TRUE(silent) << silent.error().message;
  EXPECT_DOUBLE_EQ(silent->fps, 29.97);
  // Without an audio track the codec is unset, not an empty text.
  EXPECT_EQ(silent->audio_codec, std::nullopt);

  auto tone = probe_with("/usr/bin/ffprobe", clips.audio_only.string());
  // ffprobe itself succeeds here, so the message stands alone, without the two attempts around it.
  ASSERT_FALSE(tone);
  EXPECT_EQ(tone.error().message, "O arquivo não tem faixa de vídeo.");

  auto garbage = probe_with("/usr/bin/ffprobe", clips.garbage.string());
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().message.starts_with("Não foi possível analisar o MP4. tentativa normal: /usr/bin/ffprobe falhou: "))
      << garbage.error().message;
  EXPECT_NE(garbage.error().message.find("Invalid data found when processing input"), std::string::npos);
}

}  // namespace
}  // namespace vamoli::graduellatv
