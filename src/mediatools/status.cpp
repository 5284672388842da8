/*
 * Finds ffmpeg and ffprobe and reports them as one JSON object. For each program the managed copy
 * is tried before the machine's own. The ffmpeg that was found is run once for its version line,
 * while the managed version is read from a JSON marker file. Program output is first turned into
 * valid UTF-8 and only then cut by characters, because the cut relies on well-formed sequences.
 * Whatever cannot be found becomes null, so the object has the same keys every time.
 */
#include "mediatools/status.h"

#include <fstream>
#include <iterator>

#include "mediatools/install.h"
#include "mediatools/tools.h"

namespace vamoli::mediatools {

namespace {

constexpr std::size_t kVersionChars = 120;

// Invalid UTF-8 sequences become U+FFFD, each maximal bad prefix once.
std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 0x6, so 2 bytes. A stray
    // continuation byte such as 0x80 matches no pattern and gets 0, which marks it invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      ok = !(len == 2 && c < 0xC2) && !(len == 3 && c == 0xE0 && c1 < 0xA0) && !(len == 3 && c == 0xED && c1 >= 0xA0) &&
           !(len == 4 && c == 0xF0 && c1 < 0x90) && !(len == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)));
    }
    if (ok) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

// The first n characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes do not count, so the cut always falls before the start of a character.
    // With n = 1 and the bytes C3 A9 61, C3 raises count to 1, A9 is skipped and 61 cuts at offset
    // 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == n) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::optional<std::string> read_managed_version(const std::filesystem::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions switched off, malformed text gives a discarded value, which fails the
  // is_object test below instead of throwing.
  const Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("version");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Json path_or_null(const std::optional<std::filesystem::path>& path) {
  return path ? Json(path->string()) : Json(nullptr);
}

}  // namespace

std::optional<std::string> probe_tool_version(const std::filesystem::path& program) {
  auto run = run_collecting({program.string(), "-version"});
  if (!run || run->status != 0) return std::nullopt;
  const std::string text = decode_lossy(run->out);
  // Without a newline, find gives npos and the whole output counts as the line. Trimming also
  // removes the "\r" of a CRLF ending.
  const auto line = trim_blanks(std::string_view(text).substr(0, text.find('\n')));
  if (line.empty()) return std::nullopt;
  return first_chars(line, kVersionChars);
}

Json tools_status() {
  bool managed = false;
  auto ffmpeg = managed_tool_path("ffmpeg");
  if (!ffmpeg) {
    ffmpeg = find_tool("ffmpeg");
  } else {
    // Both programs must be managed. A managed ffmpeg beside a machine ffprobe leaves this false,
    // and the marker file is then not read.
    managed = managed_tool_path("ffprobe").has_value();
  }
  auto ffprobe = managed_tool_path("ffprobe");
  if (!ffprobe) ffprobe = find_tool("ffprobe");

  std::optional<std::string> label;
  if (ffmpeg) label = probe_tool_version(*ffmpeg);
  std::optional<std::string> version;
  if (managed)
    if (auto dir = media_tools_dir()) version = read_managed_version(*dir / "installed.json");

  Json status = Json::object();
  status["ffmpeg"] = path_or_null(ffmpeg);
  status["ffprobe"] = path_or_null(ffprobe);
  status["managed"] = managed;
  status["managedVersion"] = version ? Json(*version) : Json(nullptr);
  status["versionLabel"] = label ? Json(*label) : Json(nullptr);
  status["platform"] = platform_key();
  return status;
}

}  // namespace vamoli::mediatools
