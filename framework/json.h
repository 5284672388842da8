#pragma once
// Records cross the boundary with their keys in the documented order, so every JSON value we
// build keeps insertion order.

#include <nlohmann/json.hpp>

namespace vamoli {
using Json = nlohmann::ordered_json;
}
