/*
 * Lower-cases UTF-8 through ICU and turns arbitrary bytes into valid UTF-8. The two jobs are
 * independent: lower uses a case map kept per thread and falls back to ASCII rules, while
 * utf8_lossy walks its input with sequence_length, whose sign says whether to copy or replace.
 */
#include "synology/text.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace vamoli::synology {

namespace {

struct CaseMapFreer {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

// The root locale: no language-specific rules, so the result never depends on the user's locale.
UCaseMap* root_case_map() {
  // Opened on a thread's first use and closed when the thread ends, so no lock is needed. If
  // opening fails the pointer stays null for that thread, and lower uses its ASCII fallback.
  thread_local std::unique_ptr<UCaseMap, CaseMapFreer> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapFreer>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  }();
  return map.get();
}

// Length of the valid UTF-8 sequence at the start of s, or of its maximal invalid prefix as a
// negative number (at least 1 byte).
int sequence_length(std::string_view s) {
  // Plain char may be signed, which would make bytes from 0x80 up compare as negative. The text
  // must not be empty, as byte 0 is read at once.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  int need;
  // These bounds apply to the second byte only. They rule out overlong forms after E0 and F0,
  // surrogates after ED, and values above U+10FFFF after F4.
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
  // On failure, i is the number of bytes that still fitted. For E2 82 41 the third byte fails at i
  // = 2, giving -2, and 41 is then read as a character of its own.
  for (int i = 1; i <= need; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    unsigned char b = byte(i);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return -i;
  }
  return need + 1;
}

}  // namespace

std::string lower(std::string_view text) {
  if (text.empty()) return {};
  UCaseMap* map = root_case_map();
  // Lower-casing can lengthen text: U+0130 takes two bytes and becomes three. The slack usually
  // avoids a second attempt.
  std::string out(text.size() + 8, '\0');
  for (int attempt = 0; attempt < 2 && map != nullptr; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the full length needed, so the second attempt has room.
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  // Without ICU's help, at least ASCII is lowered.
  std::string ascii(text);
  for (char& c : ascii)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ascii;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    int n = sequence_length(bytes);
    if (n > 0) {
      out.append(bytes.substr(0, static_cast<std::size_t>(n)));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else {
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(static_cast<std::size_t>(-n));
    }
  }
  return out;
}

}  // namespace vamoli::synology
