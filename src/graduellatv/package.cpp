/*
 * Converts one source video into an HLS package on disk and reports progress as JSON records.
 * build_package probes the source first, since the duration it gets is the divisor of the later
 * percentages, then empties the work folder, encodes the renditions one after another and ends
 * with the poster and the file list. A rendition that fails is retried in an emptied folder with
 * the next Attempt, which rendition_args turns into other ffmpeg options. While ffmpeg runs, its
 * key=value lines are folded into a ProgressState, and a finished block goes out through Progress.
 */
#include "graduellatv/package.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "command/command.h"
#include "framework/text.h"
#include "graduellatv/probe.h"
#include "graduellatv/runner.h"

namespace vamoli::graduellatv {

namespace fs = std::filesystem;

using lib::string_field;
using lib::u32_field;

namespace {

// Stops at the first field that fails and returns that field's error; read_package_recipe then
// gives up the whole recipe, so no half-filled rendition gets through.
Result<RenditionSpec> read_rendition(const Json& value) {
  if (!value.is_object()) return lib::invalid_type(value, "struct RenditionSpec");
  RenditionSpec r;
  auto label = string_field(value, "label");
  if (!label) return label.error();
  r.label = std::move(*label);
  // Pairs a JSON key with the member it fills, so a new numeric field needs a row here too. The
  // pointers aim into the local r and must not outlive it.
  const std::pair<const char*, std::uint32_t*> numbers[] = {
      {"width", &r.width},         {"height", &r.height},           {"videoBitrateKbps", &r.video_bitrate_kbps},
      {"maxrateKbps", &r.maxrate_kbps}, {"bufsizeKbps", &r.bufsize_kbps}, {"audioBitrateKbps", &r.audio_bitrate_kbps}};
  for (const auto& [key, into] : numbers) {
    auto n = u32_field(value, key);
    if (!n) return n.error();
    *into = *n;
  }
  return r;
}

// The whole text must be one finite number. from_chars stops at the first character it can't use,
// so "12abc" is caught by comparing end; it does accept "inf" and "nan", which isfinite turns
// away. "N/A" gives nullopt.
std::optional<double> read_number(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> positive(std::string_view text) {
  auto v = read_number(text);
  return v && *v > 0 ? v : std::nullopt;
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string kbps(std::uint32_t n) { return std::to_string(n) + "k"; }

Json optional_number(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// Best effort: a file whose size can't be read is left out, and an error while walking ends the
// loop with the total so far. The error_code overloads keep a filesystem error from throwing.
std::uint64_t folder_size(const fs::path& dir) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      auto size = it->file_size(size_ec);
      if (!size_ec) total += size;
    }
  }
  return total;
}

// Paths are relative to dir with forward slashes, such as "720p/playlist.m3u8". They are sorted
// because directory iteration has no defined order.
std::vector<std::string> list_files(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) files.push_back(it->path().lexically_relative(dir).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The label becomes a folder that a retry deletes recursively, so it must name one direct child of
// the work folder: an empty label would mean the work folder itself, and ".." its parent.
bool is_valid_label(std::string_view label) {
  return !label.empty() && label != "." && label != ".." && label.find_first_of("/\\") == std::string_view::npos &&
         label.find('\0') == std::string_view::npos;
}

double clamp_percent(double p) { return std::clamp(p, 0.0, 100.0); }

// Counts one step per rendition plus one for the poster, and builds the records. It keeps a
// reference to the sink, so the job must outlive it.
class Progress {
 public:
  Progress(const std::function<void(Json)>& sink, std::size_t renditions) : m_sink(sink), m_total(renditions + 1) {}

  void send(std::string_view stage, std::size_t step, double percent, double stage_percent,
            const ProgressState* measured = nullptr) const {
    if (!m_sink) return;
    Json r = Json::object();
    r["stage"] = stage;
    r["percent"] = clamp_percent(percent);
    r["stagePercent"] = clamp_percent(stage_percent);
    r["stepIndex"] = step;
    r["stepTotal"] = m_total;
    r["fps"] = measured ? optional_number(measured->fps) : Json(nullptr);
    r["speed"] = measured ? optional_number(measured->speed) : Json(nullptr);
    r["bitrateKbps"] = measured ? optional_number(measured->bitrate_kbps) : Json(nullptr);
    r["bytesWritten"] = measured && measured->bytes_written ? Json(*measured->bytes_written) : Json(nullptr);
    m_sink(std::move(r));
  }
  // The whole package's percentage at stage percentage p of step i.
  double overall(double stage_percent, std::size_t step) const {
    // With 2 renditions m_total is 3, so 50% of step 1 gives (0.5 + 1) / 3 * 100 = 50. Steps weigh
    // the same however long they take.
    return (stage_percent / 100 + static_cast<double>(step)) / static_cast<double>(m_total) * 100;
  }

 private:
  const std::function<void(Json)>& m_sink;
  std::size_t m_total;
};

}  // namespace

Result<PackageRecipe> read_package_recipe(const Json& value) {
  if (!value.is_object()) return lib::invalid_type(value, "struct PackageRecipe");
  PackageRecipe recipe;
  auto codec = string_field(value, "codec");
  if (!codec) return codec.error();
  recipe.codec = std::move(*codec);
  auto segment = u32_field(value, "segmentSeconds");
  if (!segment) return segment.error();
  recipe.segment_seconds = *segment;
  auto list = value.find("renditions");
  if (list == value.end()) return Error{"missing field `renditions`"};
  if (!list->is_array()) return lib::invalid_type(*list, "a sequence");
  // An empty list passes here and is refused by build_package.
  for (const auto& item : *list) {
    auto r = read_rendition(item);
    if (!r) return r.error();
    recipe.renditions.push_back(std::move(*r));
  }
  return recipe;
}

// Dropping dots and slashes keeps the result a single path component: "../a b" gives "ab".
std::string package_folder_name(std::string_view video_id) {
  std::string out;
  for (char c : video_id) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (keep) out.push_back(c);
  }
  return out.empty() ? "sem-id" : out;
}

std::string_view attempt_name(Attempt attempt) {
  switch (attempt) {
    case Attempt::Compatible: return "compatível";
    case Attempt::RecoverMp4: return "recuperação de MP4";
    case Attempt::RecoverNoAudio: return "recuperação sem áudio";
  }
  return {};
}

// Order matters to ffmpeg: options before -i act on the input, those after it on the output, and
// the output path comes last.
std::vector<std::string> rendition_args(Attempt attempt, const PackageRecipe& recipe, const RenditionSpec& r,
                                        const std::string& source, const fs::path& dir) {
  const bool tolerant = attempt != Attempt::Compatible;
  const bool audio = attempt != Attempt::RecoverNoAudio;
  // The codec text isn't validated: a value other than "h265" is encoded as H.264.
  const bool h265 = recipe.codec == "h265";
  std::vector<std::string> a{"-y"};
  if (tolerant)
    a.insert(a.end(), {"-fflags", "+genpts+discardcorrupt", "-err_detect", "ignore_err", "-analyzeduration", "200M",
                       "-probesize", "200M"});
  a.insert(a.end(), {"-i", source, "-map", "0:v:0"});
  // The trailing "?" makes the audio track optional, so a silent video doesn't fail for lack of
  // one.
  if (audio) a.insert(a.end(), {"-map", "0:a:0?"});
  // Fits the picture inside the box without distorting it: a 1440x1080 source in a 1280x720 box
  // becomes 960x720. Both sides must be even for yuv420p.
  a.insert(a.end(), {"-sn", "-dn", "-vf",
                     fill("scale=w={}:h={}:force_original_aspect_ratio=decrease:force_divisible_by=2,format=yuv420p",
                          {std::to_string(r.width), std::to_string(r.height)})});
  if (h265)
    a.insert(a.end(), {"-c:v", "libx265", "-tag:v", "hvc1"});
  else
    a.insert(a.end(), {"-c:v", "libx264", "-profile:v", "main"});
  // HLS segments are cut at keyframes, so the 48-frame interval decides where a cut can fall. At
  // 30 fps a keyframe comes every 1.6 s, and a requested segment of 6 s is really cut at 6.4 s.
  a.insert(a.end(), {"-preset", "veryfast", "-sc_threshold", "0", "-g", "48", "-keyint_min", "48", "-b:v",
                     kbps(r.video_bitrate_kbps), "-maxrate", kbps(r.maxrate_kbps), "-bufsize", kbps(r.bufsize_kbps)});
  if (audio) {
    a.insert(a.end(), {"-c:a", "aac", "-ar", "48000", "-b:a", kbps(r.audio_bitrate_kbps)});
    // Fills or trims audio to follow its timestamps and pads the start to zero, for sources whose
    // audio clock has gaps.
    if (attempt == Attempt::RecoverMp4) a.insert(a.end(), {"-af", "aresample=async=1:first_pts=0"});
  } else {
    a.push_back("-an");
  }
  a.insert(a.end(), {"-max_muxing_queue_size", "4096", "-avoid_negative_ts", "make_zero", "-hls_time",
                     std::to_string(recipe.segment_seconds), "-hls_playlist_type", "vod"});
  // HEVC goes into fragmented MP4, whose segments can't be decoded without the init file. That
  // file has a bare name because ffmpeg places it beside the playlist.
  if (h265)
    a.insert(a.end(), {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename",
                       (dir / "segment_%04d.m4s").string()});
  else
    a.insert(a.end(), {"-hls_segment_filename", (dir / "segment_%04d.ts").string()});
  a.push_back((dir / "playlist.m3u8").string());
  return a;
}

std::vector<std::string> poster_args(const std::string& source, const fs::path& poster) {
  return {"-y", "-i", source, "-vf", "thumbnail=300,scale=1280:-2", "-frames:v", "1", "-q:v", "2", poster.string()};
}

// Unknown keys are ignored. A "progress" line ends a block whatever its value, so "continue" and
// "end" both return true.
bool parse_ffmpeg_progress(ProgressState& state, std::string_view key, std::string_view value, double duration) {
  if (key == "fps") {
    state.fps = positive(value);
  } else if (key == "speed") {
    // Strips the unit as well as padding: "1.5x" becomes "1.5".
    auto end = value.find_last_not_of("x \t\r\n\v\f");
    state.speed = positive(trim(end == std::string_view::npos ? std::string_view{} : value.substr(0, end + 1)));
  } else if (key == "bitrate") {
    std::string_view v = value;
    if (v.ends_with("kbits/s")) v.remove_suffix(7);
    state.bitrate_kbps = positive(trim(v));
  } else if (key == "total_size") {
    std::string_view v = value.starts_with('+') ? value.substr(1) : value;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    state.bytes_written = !v.empty() && ec == std::errc{} && end == v.data() + v.size() ? std::optional(n) : std::nullopt;
  } else if (key == "out_time_us") {
    // An unreadable time leaves the last percentage in place instead of dropping to 0. With a
    // duration of 120 s, 30000000 microseconds gives 25.
    if (auto us = read_number(value); us && duration > 0)
      state.stage_percent = clamp_percent(*us / 1'000'000 / duration * 100);
  } else if (key == "progress") {
    return true;
  }
  return false;
}

Result<Json> build_package(const PackageJob& job) {
  const auto& renditions = job.recipe.renditions;
  if (renditions.empty()) return Error{"A receita do servidor veio sem qualidades."};
  const std::size_t n = renditions.size();
  Progress progress(job.progress, n);
  progress.send("probe", 0, 0, 0);

  if (!job.tools.ffprobe) return Error{"ffprobe não encontrado nesta máquina."};
  auto probe = probe_with(*job.tools.ffprobe, job.source_path);
  if (!probe) return probe.error();
  const double duration = probe->duration_seconds;
  // Written as a negation so that NaN would be refused along with zero and negatives.
  if (!(duration > 0)) return Error{"Não consegui ler a duração do vídeo."};

  if (!job.cache_dir) return Error{"Falha ao localizar o cache: a pasta de cache do usuário não foi encontrada"};
  const fs::path work = *job.cache_dir / "gtv-package" / package_folder_name(job.video_id);
  std::error_code ignored;
  // Leftovers of an earlier run would otherwise be listed and counted as part of this package. An
  // early error return leaves the folder partly filled until the next run with the same name.
  fs::remove_all(work, ignored);
  // create_directories also returns false when the folder already exists, so it is a failure only
  // if ec is set.
  if (std::error_code ec; !fs::create_directories(work, ec) && ec)
    return Error{fill("Falha ao criar a pasta de trabalho: {}", {ec.message()})};

  Json made = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = renditions[i];
    if (!is_valid_label(r.label)) return Error{fill("Falha ao criar {}: {}", {r.label, "nome de pasta inválido"})};
    const fs::path dir = work / r.label;
    if (std::error_code ec; !fs::create_directories(dir, ec) && ec)
      return Error{fill("Falha ao criar {}: {}", {r.label, ec.message()})};

    std::vector<std::string> causes;
    bool done = false;
    for (Attempt attempt : kAttempts) {
      // Segments of the failed attempt must go, or they would stay beside the new ones and be
      // counted in sizeBytes. The record sent next takes the percentage back to the start of this
      // step.
      if (attempt != Attempt::Compatible) {
        fs::remove_all(dir, ignored);
        if (std::error_code ec; !fs::create_directories(dir, ec) && ec)
          return Error{fill("Falha ao recriar {}: {}", {r.label, ec.message()})};
        progress.send(r.label, i, progress.overall(0, i), 0);
      }
      // Fresh for each attempt, so readings of a failed run don't show up in the next one. The
      // callback holds it by reference.
      ProgressState state;
      auto ran = run_ffmpeg(job.tools.ffmpeg, rendition_args(attempt, job.recipe, r, job.source_path, dir),
                            [&](std::string_view line) {
                              auto eq = line.find('=');
                              if (eq == std::string_view::npos) return;
                              if (!parse_ffmpeg_progress(state, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), duration))
                                return;
                              progress.send(r.label, i, progress.overall(state.stage_percent, i), state.stage_percent, &state);
                              // A block that lacks fps or speed then reports null instead of the
                              // previous reading. Bitrate, bytes and percentage carry over until a
                              // new line replaces them.
                              state.fps.reset();
                              state.speed.reset();
                            });
      if (ran) {
        done = true;
        break;
      }
      const auto& m = ran.error().message;
      std::string trace = fill("[GraduellaTv] {} falhou em {}: {}", {r.label, attempt_name(attempt), m}) + "\n";
      std::fputs(trace.c_str(), stderr);
      causes.push_back(fill("{}: {}", {attempt_name(attempt), m}));
    }
    if (!done) {
      std::string joined;
      for (const auto& c : causes) joined += (joined.empty() ? "" : " || ") + c;
      // The "3" is plain text and must follow the size of kAttempts.
      return Error{fill("Não foi possível converter {} após {} tentativas. {}", {r.label, "3", joined})};
    }
    Json entry = Json::object();
    entry["label"] = r.label;
    entry["sizeBytes"] = folder_size(dir);
    made.push_back(std::move(entry));
  }

  progress.send("poster", n, progress.overall(0, n), 0);
  const fs::path thumbs = work / "thumbs";
  if (std::error_code ec; !fs::create_directories(thumbs, ec) && ec)
    return Error{fill("Falha ao criar thumbs: {}", {ec.message()})};
  // The poster is optional: the result of ffmpeg is dropped, and hasPoster depends on whether the
  // file exists afterwards.
  const fs::path poster = thumbs / "poster.jpg";
  (void)run_ffmpeg(job.tools.ffmpeg, poster_args(job.source_path, poster));
  const bool has_poster = fs::exists(poster, ignored);

  Json files = Json::array();
  for (auto& f : list_files(work)) files.push_back(std::move(f));
  // Step n was the poster, so the index here equals stepTotal: 3 renditions end at 4 of 4.
  progress.send("done", n + 1, 100, 100);

  Json result = Json::object();
  result["dir"] = work.string();
  result["files"] = std::move(files);
  result["renditions"] = std::move(made);
  result["durationSeconds"] = duration;
  result["width"] = probe->width;
  result["height"] = probe->height;
  result["fps"] = probe->fps;
  result["hasPoster"] = has_poster;
  result["totalBytes"] = folder_size(work);
  return result;
}

}  // namespace vamoli::graduellatv
