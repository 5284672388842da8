/*
 * Runs ffprobe on a media file and condenses its JSON into a ProbeInfo. probe_media finds the tool
 * and hands over to probe_with, which build_package can also call with a path it already has;
 * probe_with runs the tool, again with tolerant options if the first run fails, and passes the
 * text to parse_probe_output. A file without a video stream is an error, while most other missing
 * or unreadable values fall back to zero, null or a second source.
 */
#include "graduellatv/probe.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "framework/text.h"
#include "graduellatv/runner.h"
#include "mediatools/tools.h"

namespace vamoli::graduellatv {

namespace {

std::optional<double> read_decimal(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Refuses a sign, trailing characters and values beyond 64 bits, so a size is either exact or
// absent.
std::optional<std::uint64_t> read_integer(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The pointer aims into object and is valid only as long as that lives. Null covers a missing key,
// a value that isn't a string and an object that isn't one.
const Json* text_at(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
  if (const Json* v = text_at(object, key)) return v->get<std::string>();
  return std::nullopt;
}

// Gives 0 for a value that is missing, fractional, negative or too large for 32 bits. The stream
// must be a JSON object, which first_stream ensures by having found codec_type in it.
std::uint32_t dimension(const Json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return 0;
  auto v = it->get<std::uint64_t>();
  return v <= UINT32_MAX ? static_cast<std::uint32_t>(v) : 0;
}

const Json* first_stream(const Json& root, std::string_view type) {
  auto streams = root.is_object() ? root.find("streams") : root.end();
  if (!root.is_object() || streams == root.end() || !streams->is_array()) return nullptr;
  for (const auto& stream : *streams) {
    const Json* t = text_at(stream, "codec_type");
    if (t != nullptr && t->get_ref<const std::string&>() == type) return &stream;
  }
  return nullptr;
}

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json ProbeInfo::to_json() const {
  Json out = Json::object();
  out["durationSeconds"] = duration_seconds;
  out["width"] = width;
  out["height"] = height;
  out["fps"] = fps;
  out["videoCodec"] = optional_json(video_codec);
  out["audioCodec"] = optional_json(audio_codec);
  out["formatName"] = optional_json(format_name);
  out["sizeBytes"] = size_bytes;
  return out;
}

// Cuts to two decimals without rounding: "30000/1001" is 29.97002…, times 100 and truncated 2997,
// so 29.97. A rate without a slash is divided by 1, as is one with an unreadable denominator;
// "0/0" gives 0 instead of a division by zero.
double fps_of_rate(std::string_view rate) {
  auto slash = rate.find('/');
  double numerator = read_decimal(rate.substr(0, slash)).value_or(0);
  double denominator = 1;
  if (slash != std::string_view::npos) denominator = read_decimal(rate.substr(slash + 1)).value_or(1);
  if (denominator == 0) return 0;
  return std::trunc(numerator / denominator * 100) / 100;
}

Result<ProbeInfo> parse_probe_output(std::string_view text, std::uint64_t file_size) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    return Error{fill("Resposta do ffprobe ilegível: {}", {e.what()})};
  }
  const Json* video = first_stream(root, "video");
  if (video == nullptr) return Error{"O arquivo não tem faixa de vídeo."};
  const Json* audio = first_stream(root, "audio");
  // Static because format may be a reference to it; lookups in the empty object then simply find
  // nothing.
  static const Json kNoFormat = Json::object();
  const Json& format = root.contains("format") && root["format"].is_object() ? root["format"] : kNoFormat;

  ProbeInfo info;
  // The container's duration comes first; the video stream's is used when that is missing or
  // unreadable, such as "N/A". With neither the result is 0, which gtv_probe passes on but
  // build_package refuses.
  std::optional<double> duration;
  if (const Json* d = text_at(format, "duration")) duration = read_decimal(d->get_ref<const std::string&>());
  if (!duration)
    if (const Json* d = text_at(*video, "duration")) duration = read_decimal(d->get_ref<const std::string&>());
  info.duration_seconds = duration.value_or(0);

  info.width = dimension(*video, "width");
  info.height = dimension(*video, "height");

  // "0/0" is how ffprobe writes an unknown average, so r_frame_rate takes over then. Without
  // either, "0/1" yields 0 fps.
  std::string rate = "0/1";
  if (const Json* avg = text_at(*video, "avg_frame_rate"); avg != nullptr && avg->get_ref<const std::string&>() != "0/0")
    rate = avg->get<std::string>();
  else if (const Json* r = text_at(*video, "r_frame_rate"))
    rate = r->get<std::string>();
  info.fps = fps_of_rate(rate);

  info.video_codec = optional_text(*video, "codec_name");
  if (audio != nullptr) info.audio_codec = optional_text(*audio, "codec_name");
  info.format_name = optional_text(format, "format_name");

  std::optional<std::uint64_t> size;
  if (const Json* s = text_at(format, "size")) size = read_integer(s->get_ref<const std::string&>());
  info.size_bytes = size.value_or(file_size);
  return info;
}

// Only a failed run leads to the second try; output that ran well but can't be parsed is returned
// as an error at once. If both runs fail, the message carries both causes.
Result<ProbeInfo> probe_with(const std::filesystem::path& ffprobe, const std::string& path) {
  const std::vector<std::string> normal{"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path};
  const std::vector<std::string> recovery{"-v",           "error", "-fflags",        "+genpts+discardcorrupt",
                                          "-err_detect",  "ignore_err", "-analyzeduration", "200M",
                                          "-probesize",   "200M",  "-print_format",  "json",
                                          "-show_format", "-show_streams", path};
  auto output = run_tool(ffprobe, normal);
  if (!output) {
    auto second = run_tool(ffprobe, recovery);
    if (!second)
      return Error{fill("Não foi possível analisar o MP4. tentativa normal: {} || recuperação: {}",
                        {output.error().message, second.error().message})};
    output = std::move(second);
  }
  // The size on disk is only a fallback for a missing size in the output, so failing to read it
  // gives 0, not an error.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return parse_probe_output(*output, ec ? 0 : size);
}

Result<ProbeInfo> probe_media(const std::string& path) {
  auto ffprobe = mediatools::resolve_tool("ffprobe");
  if (!ffprobe) return Error{"ffprobe não encontrado nesta máquina."};
  return probe_with(*ffprobe, path);
}

}  // namespace vamoli::graduellatv
