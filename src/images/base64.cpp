/*
 * Converts bytes to base64 text and back, and strips Unicode white space from the ends of UTF-8
 * text. The reverse table is built at compile time from the encoder's alphabet, so the two
 * directions share one definition. Decoding checks symbols, length and padding before it reserves
 * any output and reports a fault as a Result error. White space counts as an invalid symbol there,
 * so text that may carry it at its ends has to be trimmed first.
 */
#include "images/base64.h"

#include <array>
#include <cstdint>

namespace vamoli::images {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kBad = 0xFF;

// Inverts kAlphabet: 'A' maps to 0, '/' to 63, and bytes outside the alphabet to kBad. Symbol
// values end at 63, so kBad cannot collide with one. '=' is kBad too, which makes base64_decode
// refuse it anywhere but in the counted padding.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kBad;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

std::string invalid_symbol(unsigned char byte, std::size_t offset) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

bool is_space_code_point(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at i of valid UTF-8 text; n receives its length.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& n) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b0 = b(0);
  if (b0 < 0x80 || i + 1 >= s.size()) return n = 1, b0;
  if (b0 < 0xE0) return n = 2, ((b0 & 0x1F) << 6) | (b(1) & 0x3F);
  if (b0 < 0xF0 || i + 3 > s.size()) return n = 3, ((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return n = 4, ((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // The size is exact, because the writes below go by index: 4 input bytes give (4 + 2) / 3 * 4 =
  // 8 characters, and empty input gives 0.
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  if (const auto rest = bytes.size() - i; rest > 0) {
    // A single byte 'M' (0x4D) gives v = 0x4D0000, whose top two symbols are 19 and 16, so the
    // output is "TQ==".
    const std::uint32_t v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t pad = 0;
  if (n >= 1 && in[n - 1] == '=') pad = (n >= 2 && in[n - 2] == '=') ? 2 : 1;
  for (std::size_t i = 0; i < n - pad; ++i)
    if (kDecode[in[i]] == kBad) return Error{invalid_symbol(in[i], i)};
  if (n % 4 != 0) return Error{"Invalid input length"};
  if (n > 0 && pad > 0 && (n - pad) % 4 < 2) return Error{"Invalid padding"};

  std::string out;
  out.reserve(n / 4 * 3);
  std::size_t i = 0;
  for (; i + 4 <= n - pad; i += 4) {
    const std::uint32_t v =
        (kDecode[in[i]] << 18) | (kDecode[in[i + 1]] << 12) | (kDecode[in[i + 2]] << 6) | kDecode[in[i + 3]];
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  }
  if (pad > 0) {
    const std::uint32_t v = (kDecode[in[i]] << 18) | (kDecode[in[i + 1]] << 12) | (pad == 1 ? kDecode[in[i + 2]] << 6 : 0);
    // For "TWE=" the last symbol is at offset 2; 'E' is 4 and its low two bits are clear, so "Ma"
    // results. "TWF=" is refused, since 'F' is 5 and 5 & 3 is 1.
    const std::size_t last = i + (pad == 1 ? 2 : 1);
    // Non-canonical: the last symbol carries bits beyond the data.
    if ((pad == 2 && (kDecode[in[last]] & 0x0F)) || (pad == 1 && (kDecode[in[last]] & 0x03)))
      return Error{"Invalid last symbol " + std::to_string(in[last]) + ", offset " + std::to_string(last) + "."};
    out.push_back(static_cast<char>(v >> 16));
    if (pad == 1) out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_space_code_point(code_point_at(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte: for a trailing C2 A0 it starts at C2,
    // which decodes to U+00A0 and is trimmed whole.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    if (!is_space_code_point(code_point_at(text, start, len))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace vamoli::images
