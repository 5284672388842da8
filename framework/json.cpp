/*
 * Renders a JSON value for an error text, reducing arrays and objects to brackets and cutting long
 * strings between characters.
 */
#include "framework/json.h"

namespace vamoli {

std::string json_prefix(const Json& value, std::size_t max_bytes) {
  switch (value.type()) {
    case Json::value_t::array: return value.empty() ? "[]" : "[…]";
    case Json::value_t::object: return value.empty() ? "{}" : "{…}";
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (text.size() <= max_bytes) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
      // With max_bytes 4, "abcé" has 5 bytes and byte 4 continues the é, so the cut steps back to
      // 3 and leaves "abc".
      std::size_t cut = max_bytes;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
      return Json(text.substr(0, cut)).dump(-1, ' ', false, Json::error_handler_t::replace) + "…";
    }
    default: return value.dump();
  }
}

}  // namespace vamoli
