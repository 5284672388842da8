#pragma once
// The one classification of image files that the local walks, the previews and the NAS client
// share: the image and camera-RAW extension sets, the rule for folders that walks never enter,
// and the search result record `ImageMatch`. Pure functions, safe on any thread.
//
// Linux paths are bytes: every function here takes them as they are and tests UTF-8 validity
// itself. Lower-casing is full Unicode lower-casing (GLib), so "\u212ADC" is the raw extension
// "kdc" and "FOTO_ÇÃO" matches the stem "foto_ção".

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "framework/json.h"

namespace vamoli::images {

inline constexpr std::array<std::string_view, 8> IMAGE_EXTENSIONS = {"jpg", "jpeg", "png", "tif",
                                                                     "tiff", "bmp", "webp", "heic"};

inline constexpr std::array<std::string_view, 25> RAW_EXTENSIONS = {
    "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "srw", "raf", "rw2", "rwl",
    "orf", "pef", "mrw", "dcr", "kdc", "x3f", "erf", "mef", "mos", "iiq", "3fr", "fff"};

// A set of wanted lower-cased extensions or stems, tested in constant time.
using WordSet = std::unordered_set<std::string>;

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// Full Unicode lower-casing; nullopt when the bytes are not valid UTF-8.
std::optional<std::string> lower_utf8(std::string_view text);

// The last component of a path (after the last "/"; the whole text when it has none).
std::string_view file_name_of(std::string_view path);
// The part of the last component after its last "."; nullopt when the component has no dot or
// its only dot is its first character. "a." has the empty extension.
std::optional<std::string_view> extension_of(std::string_view path);
// The last component without its extension and the dot before it (the whole component when it
// has no extension).
std::string_view stem_of(std::string_view path);

// Of an extension as it stands in a name (not yet lower-cased): the image test accepts both sets.
bool is_image_ext(std::string_view ext);
bool is_raw_ext(std::string_view ext);
// Of a path: its extension exists, is valid UTF-8 and is a camera-RAW extension.
bool path_is_raw(std::string_view path);
// Of a sub-folder's name: folders that walks never enter (dot folders, Lightroom ".lrdata").
bool is_skipped_entry(std::string_view name);
// Of a path and lower-cased wanted extensions.
bool has_wanted_ext(std::string_view path, const WordSet& wanted);

// One photo found by a search by stem.
struct ImageMatch {
  std::string path;  // UTF-8, invalid bytes replaced by U+FFFD
  std::string stem;  // lower-cased: the form in which it matched
  std::string ext;   // lower-cased, without the dot
  bool is_raw = false;
  std::uint64_t size = 0;  // the entry's own size (a link's, not its target's); 0 when unknown
};

// {"path", "stem", "ext", "isRaw", "size"}, in that order.
Json to_json(const ImageMatch& match);
Json serialize_image_matches(std::span<const ImageMatch> matches);

}  // namespace vamoli::images
