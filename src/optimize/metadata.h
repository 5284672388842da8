#pragma once
// What the optimiser reads from a JPEG's marker segments: the EXIF, XMP and colour-profile
// segments it carries over, the pixel density and the EXIF orientation. Pure functions over
// the file's bytes; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vamoli::optimize {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class SegmentKind : std::uint8_t { App1 = 0xE1, App2 = 0xE2 };

struct MetadataSegment {
  SegmentKind kind;
  Bytes payload;  // the bytes after the two-byte length field
  bool operator==(const MetadataSegment&) const = default;
};

// Unit 0 = aspect ratio only, 1 = dots per inch, 2 = dots per centimetre.
struct Density {
  std::uint8_t unit = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const Density&) const = default;
};

enum class Endian { Little, Big };

// The APP1 and APP2 payloads of a JPEG up to its first scan, in file order.
std::vector<MetadataSegment> collect_metadata_segments(ByteView jpeg);

// The density of the first well-formed JFIF header before the first scan.
std::optional<Density> jfif_density(ByteView jpeg);
// The density that the first EXIF segment's IFD0 declares (XResolution, YResolution, unit).
std::optional<Density> exif_density(std::span<const MetadataSegment> segments);
// The first EXIF segment's IFD0 orientation (1..8), when it has one.
std::optional<std::uint16_t> exif_orientation(std::span<const MetadataSegment> segments);

// Reads 4 bytes at offset in the given order; the caller has checked the bounds.
std::uint32_t read_u32_endian(Endian order, ByteView bytes, std::size_t offset);

// A colour profile (all of its APP2 chunks) that does not describe RGB data cannot stay on the
// RGB output: these segments without such a profile.
std::vector<MetadataSegment> without_foreign_profile(std::vector<MetadataSegment> segments);

// A minimal EXIF segment that holds only the orientation, so that a photo stored sideways with
// an orientation tag still shows upright once the rest of its metadata is dropped.
MetadataSegment orientation_segment(std::uint16_t orientation);

}  // namespace vamoli::optimize
