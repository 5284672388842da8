#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), and the Unicode white-space
// trimming that payloads from the page get before they are decoded.

#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::images {

std::string base64_encode(std::string_view bytes);
// Strict: the length is a multiple of four, padding is canonical and the bits that the last
// symbol carries beyond the data are zero. The error is the decoder's description of the fault.
Result<std::string> base64_decode(std::string_view text);

// Unicode White_Space at both ends of UTF-8 text removed.
std::string_view trim_unicode_space(std::string_view text);
bool is_blank(std::string_view text);

}  // namespace vamoli::images
