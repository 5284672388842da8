/*
 * Validates, repairs and lower-cases names given as raw bytes, splits paths into name, stem and
 * extension, and tests extensions against fixed or caller-supplied sets. Validation and repair
 * share one UTF-8 scanner, so they agree on what is ill-formed. The extension tests take the text
 * after the last dot, lower-case it and look it up; an extension that is not valid UTF-8 matches
 * nothing. The path helpers return views into their argument, which must outlive them.
 */
#include "images/classify.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace vamoli::images {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or the length of the maximal prefix of
// one that is ill-formed, negated (at least -1). Follows the well-formed byte table of Unicode,
// so overlong forms, surrogates and values above U+10FFFF are ill-formed.
int sequence_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) need = 2, lo = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
  else if (b0 == 0xED) need = 2, hi = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
  else if (b0 == 0xF0) need = 3, lo = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) need = 3, hi = 0x8F;
  else return -1;
  for (int k = 1; k <= need; ++k) {
    // A sequence cut off by the end of the text counts as one bad unit: E2 82 at the end gives -2,
    // so lossy_utf8 writes a single U+FFFD for both bytes.
    if (i + k >= text.size()) return -k;
    const unsigned char b = byte(i + k);
    const bool fits = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!fits) return -k;
  }
  return need + 1;
}

bool in_set(std::string_view lowered, std::span<const std::string_view> set) {
  return std::find(set.begin(), set.end(), lowered) != set.end();
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int n = sequence_at(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const int n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // Skipping just the bad prefix keeps what follows it: C2 41 becomes U+FFFD and then "A".
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::optional<std::string> lower_utf8(std::string_view text) {
  // g_utf8_strdown requires valid UTF-8, so this test has to come before it.
  if (!is_valid_utf8(text)) return std::nullopt;
  // ASCII needs no tables; most names are ASCII.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::unique_ptr<gchar, decltype(&g_free)> lowered(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
  return std::string(lowered.get());
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string_view> extension_of(std::string_view path) {
  const auto name = file_name_of(path);
  const auto dot = name.rfind('.');
  // "a.tar.gz" gives "gz", and ".jpg" gives nothing because its dot comes first. stem_of uses the
  // same test, so a name without an extension is its own stem.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view path) {
  const auto name = file_name_of(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

bool is_image_ext(std::string_view ext) {
  const auto lowered = lower_utf8(ext);
  return lowered && (in_set(*lowered, IMAGE_EXTENSIONS) || in_set(*lowered, RAW_EXTENSIONS));
}

bool is_raw_ext(std::string_view ext) {
  const auto lowered = lower_utf8(ext);
  return lowered && in_set(*lowered, RAW_EXTENSIONS);
}

bool path_is_raw(std::string_view path) {
  const auto ext = extension_of(path);
  return ext && is_raw_ext(*ext);
}

bool is_skipped_entry(std::string_view name) {
  if (name.starts_with('.')) return true;
  // Repairing the name first means lower_utf8 cannot refuse it, so a folder with invalid bytes
  // before ".LRDATA" is still skipped.
  const auto lowered = lower_utf8(lossy_utf8(name));
  return lowered && lowered->ends_with(".lrdata");
}

bool has_wanted_ext(std::string_view path, const WordSet& wanted) {
  const auto ext = extension_of(path);
  if (!ext) return false;
  // The lookup is exact, so entries of wanted that are not lower-cased cannot match an ASCII
  // extension.
  const auto lowered = lower_utf8(*ext);
  return lowered && wanted.contains(*lowered);
}

Json to_json(const ImageMatch& match) {
  Json record = Json::object();
  record["path"] = match.path;
  record["stem"] = match.stem;
  record["ext"] = match.ext;
  record["isRaw"] = match.is_raw;
  record["size"] = match.size;
  return record;
}

Json serialize_image_matches(std::span<const ImageMatch> matches) {
  Json list = Json::array();
  for (const auto& match : matches) list.push_back(to_json(match));
  return list;
}

}  // namespace vamoli::images
