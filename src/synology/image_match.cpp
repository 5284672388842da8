/*
 * Decides from the extension, in upper or lower case, whether a file is an image and whether it is
 * a raw one, and turns collected matches into a JSON array.
 */
#include "synology/image_match.h"

#include <algorithm>
#include <array>

#include "synology/text.h"

namespace vamoli::synology {

namespace {

// Entries are lower case and without a dot, because the lookups compare them with the lowered
// extension.
constexpr std::array<std::string_view, 8> kImageExtensions = {"jpg", "jpeg", "png", "tif", "tiff", "bmp", "webp", "heic"};
// An extension added here also counts as an image, since is_image_ext searches both lists.
constexpr std::array<std::string_view, 25> kRawExtensions = {
    "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "srw", "raf", "rw2", "rwl",
    "orf", "pef", "mrw", "dcr", "kdc", "x3f", "erf", "mef", "mos", "iiq", "3fr", "fff"};

bool contains(auto& set, const std::string& value) { return std::find(set.begin(), set.end(), value) != set.end(); }

}  // namespace

bool is_raw_ext(std::string_view ext) { return contains(kRawExtensions, lower(ext)); }

bool is_image_ext(std::string_view ext) {
  auto lowered = lower(ext);
  return contains(kImageExtensions, lowered) || contains(kRawExtensions, lowered);
}

Json serialize_image_matches(const std::vector<ImageMatch>& matches) {
  Json out = Json::array();
  for (const auto& m : matches)
    out.push_back(Json{{"path", m.path}, {"stem", m.stem}, {"ext", m.ext}, {"isRaw", m.is_raw}, {"size", m.size}});
  return out;
}

}  // namespace vamoli::synology
