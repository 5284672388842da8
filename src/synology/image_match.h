#pragma once
// The image-file classification and the found-photo record that the NAS search shares with the
// local search by stem.
// FIXME: fold into the shared image classification once it is in the tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"

namespace vamoli::synology {

// Extension without the dot, in any letter case.
bool is_image_ext(std::string_view ext);  // an image or a camera-RAW extension
bool is_raw_ext(std::string_view ext);

struct ImageMatch {
  std::string path;
  std::string stem;  // lower-cased
  std::string ext;   // lower-cased, without the dot
  bool is_raw = false;
  std::uint64_t size = 0;
};

// Keys in the order path, stem, ext, isRaw, size.
Json serialize_image_matches(const std::vector<ImageMatch>& matches);

}  // namespace vamoli::synology
