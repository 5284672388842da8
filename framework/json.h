#pragma once
// Records cross the boundary with their keys in the documented order, so every JSON value we
// build keeps insertion order.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace vamoli {
using Json = nlohmann::ordered_json;
}

namespace vamoli {

// A value as error texts show it: never more than a short prefix of a string (followed by "…"),
// and nothing of the contents of an array or object, so a message stays small and printing it
// never descends into a deep value.
std::string json_prefix(const Json& value, std::size_t max_bytes = 64);

}  // namespace vamoli
