/*
 * Reads a JPEG's marker segments up to the first scan and prepares the ones the output may carry.
 * One walker serves both the collection of APP1 and APP2 payloads and the search for a JFIF
 * density. The EXIF readers work on the collected segments instead: open_ifd0 finds the first
 * directory, for_each_entry visits its entries, and each reader picks its tags. Missing or
 * malformed data gives an empty result rather than an error. The last two functions shape the
 * output, one dropping a colour profile that is not RGB, the other building an EXIF segment from
 * an orientation alone.
 */
#include "optimize/metadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vamoli::optimize {

namespace {

constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint16_t kTagOrientation = 274;
constexpr std::uint16_t kTagXResolution = 282;
constexpr std::uint16_t kTagYResolution = 283;
constexpr std::uint16_t kTagResolutionUnit = 296;

bool starts_with(ByteView bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The caller must have checked that both bytes exist. Bytes 0x01 0x12 give 0x0112, which is 274.
std::uint16_t be16(ByteView b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

std::uint16_t read_u16_endian(Endian order, ByteView b, std::size_t at) {
  return order == Endian::Big ? be16(b, at) : static_cast<std::uint16_t>(b[at + 1] << 8 | b[at]);
}

// Calls on_segment(marker, payload) for each segment before the first scan; it returns false to
// stop. Stand-alone markers (TEM, RST0..7) carry no length. The walk ends at anything that is not
// a marker, at a length below 2 or one that runs past the end.
template <class OnSegment>
void walk_segments(ByteView jpeg, OnSegment on_segment) {
  if (jpeg.size() <= 5 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return;
  std::size_t pos = 2;
  // Four bytes must remain, for the marker and the length that follows it.
  while (pos + 4 <= jpeg.size()) {
    if (jpeg[pos] != 0xFF) return;
    std::uint8_t marker = jpeg[pos + 1];
    // End of image or start of scan: what follows a scan header is entropy-coded data, not a chain
    // of segments.
    if (marker == 0xD9 || marker == 0xDA) return;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker. A segment at 2 with length 16 has 14
    // payload bytes from 6 on, and the next marker is at 20.
    std::size_t length = be16(jpeg, pos + 2);
    // A length below 2 would also make length - 2 wrap round to a huge size.
    if (length < 2 || pos + 2 + length > jpeg.size()) return;
    if (!on_segment(marker, jpeg.subspan(pos + 4, length - 2))) return;
    pos += 2 + length;
  }
}

// The TIFF structure inside the first EXIF segment, bounds-checked.
struct ExifIfd0 {
  Endian order;
  // A view into the segment's payload, so the segments must outlive this struct. Offsets stored in
  // the TIFF data count from its start.
  ByteView tiff;
  std::size_t entries;  // offset of the first entry
  std::size_t count;
};

const MetadataSegment* first_exif(std::span<const MetadataSegment> segments) {
  for (const auto& s : segments) {
    // The explicit length 6 keeps the two zero bytes in the comparison; a string_view made from
    // the bare literal would stop at the first.
    if (s.kind == SegmentKind::App1 && s.payload.size() > 5 && starts_with(s.payload, std::string_view("Exif\0\0", 6)))
      return &s;
  }
  return nullptr;
}

std::optional<ExifIfd0> open_ifd0(std::span<const MetadataSegment> segments) {
  const MetadataSegment* exif = first_exif(segments);
  if (exif == nullptr) return std::nullopt;
  ByteView tiff = ByteView(exif->payload).subspan(6);
  // The TIFF header takes 8 bytes and opens with II for little-endian or MM for big-endian.
  if (tiff.size() <= 7 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M')) return std::nullopt;
  Endian order = tiff[0] == 'I' ? Endian::Little : Endian::Big;
  // 64-bit arithmetic: an offset near 2^32 must not wrap into range.
  std::uint64_t ifd = read_u32_endian(order, tiff, 4);
  // Makes room for the two-byte entry count, read next; the entries start right after it.
  if (ifd + 2 > tiff.size()) return std::nullopt;
  std::size_t count = read_u16_endian(order, tiff, ifd);
  if (count == 0) return std::nullopt;
  return ExifIfd0{order, tiff, static_cast<std::size_t>(ifd + 2), count};
}

// Calls on_entry(tag, value_field_offset) for every IFD0 entry that lies wholly inside the data.
template <class OnEntry>
void for_each_entry(const ExifIfd0& ifd, OnEntry on_entry) {
  for (std::size_t i = 0; i < ifd.count; ++i) {
    std::size_t at = ifd.entries + i * 12;
    // The declared count is not taken at its word: a count of 5 with only 40 bytes left visits
    // three entries of 12 bytes and stops.
    if (at + 12 > ifd.tiff.size()) return;
    on_entry(read_u16_endian(ifd.order, ifd.tiff, at), at + 8);
  }
}

// A rational does not fit the four-byte value field, which holds the offset of a numerator and a
// denominator instead. The division drops the fraction, so 7299 / 100 gives 72; a zero denominator
// gives nothing.
std::optional<std::uint32_t> read_rational(const ExifIfd0& ifd, std::size_t value_field) {
  std::uint64_t offset = read_u32_endian(ifd.order, ifd.tiff, value_field);
  if (offset + 8 > ifd.tiff.size()) return std::nullopt;
  std::uint32_t numerator = read_u32_endian(ifd.order, ifd.tiff, offset);
  std::uint32_t denominator = read_u32_endian(ifd.order, ifd.tiff, offset + 4);
  if (denominator == 0) return std::nullopt;
  return numerator / denominator;
}

bool is_icc(const MetadataSegment& s) {
  return s.kind == SegmentKind::App2 && starts_with(s.payload, std::string_view("ICC_PROFILE\0", 12));
}

}  // namespace

std::uint32_t read_u32_endian(Endian order, ByteView b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    // Takes the most significant byte first in either order: at, at + 1 and so on for big-endian,
    // at + 3 downwards for little-endian.
    std::size_t index = order == Endian::Big ? at + i : at + 3 - i;
    v = v << 8 | b[index];
  }
  return v;
}

std::vector<MetadataSegment> collect_metadata_segments(ByteView jpeg) {
  std::vector<MetadataSegment> out;
  walk_segments(jpeg, [&](std::uint8_t marker, ByteView payload) {
    // The enum's values are the marker bytes themselves, which makes the cast below valid.
    // Payloads are copied, so the result does not depend on the input staying alive.
    if (marker == 0xE1 || marker == 0xE2)
      out.push_back({static_cast<SegmentKind>(marker), Bytes(payload.begin(), payload.end())});
    return true;
  });
  return out;
}

std::optional<Density> jfif_density(ByteView jpeg) {
  std::optional<Density> found;
  walk_segments(jpeg, [&](std::uint8_t marker, ByteView p) {
    // The unit is at byte 7 and the two densities at 8 to 11, hence at least 12 bytes. A header
    // that fails this check or the next is passed over and the walk goes on.
    if (marker != kApp0 || p.size() <= 11 || !starts_with(p, std::string_view("JFIF\0", 5))) return true;
    std::uint16_t x = be16(p, 8), y = be16(p, 10);
    if (p[7] > 2 || x == 0 || y == 0) return true;
    found = Density{p[7], x, y};
    return false;
  });
  return found;
}

std::optional<Density> exif_density(std::span<const MetadataSegment> segments) {
  auto ifd = open_ifd0(segments);
  if (!ifd) return std::nullopt;
  std::optional<std::uint32_t> x, y;
  // TIFF's default unit, inches, for a directory without a ResolutionUnit entry.
  std::uint16_t unit = 2;
  for_each_entry(*ifd, [&](std::uint16_t tag, std::size_t value) {
    // Entries may come in any order, so the values are only gathered here and judged afterwards.
    // When a tag repeats, its last entry counts.
    if (tag == kTagXResolution) x = read_rational(*ifd, value);
    else if (tag == kTagYResolution) y = read_rational(*ifd, value);
    else if (tag == kTagResolutionUnit) unit = read_u16_endian(ifd->order, ifd->tiff, value);
  });
  if (!x) return std::nullopt;
  // A missing or unreadable vertical resolution takes the horizontal one.
  std::uint32_t vertical = y.value_or(*x);
  auto in_range = [](std::uint32_t v) { return v >= 1 && v <= 65535; };
  // Checked before narrowing to 16 bits, where 65536 would become 0.
  if (!in_range(*x) || !in_range(vertical)) return std::nullopt;
  // EXIF numbers centimetres 3 and JFIF numbers them 2; other EXIF units are written as dots per
  // inch. 300 with unit 2 gives unit 1, 300 by 300.
  return Density{static_cast<std::uint8_t>(unit == 3 ? 2 : 1), static_cast<std::uint16_t>(*x),
                 static_cast<std::uint16_t>(vertical)};
}

std::optional<std::uint16_t> exif_orientation(std::span<const MetadataSegment> segments) {
  auto ifd = open_ifd0(segments);
  if (!ifd) return std::nullopt;
  std::optional<std::uint16_t> orientation;
  for_each_entry(*ifd, [&](std::uint16_t tag, std::size_t value) {
    // A SHORT sits at the start of its four-byte value field in both byte orders.
    if (tag == kTagOrientation) orientation = read_u16_endian(ifd->order, ifd->tiff, value);
  });
  if (orientation && (*orientation < 1 || *orientation > 8)) return std::nullopt;
  return orientation;
}

std::vector<MetadataSegment> without_foreign_profile(std::vector<MetadataSegment> segments) {
  // The profile header sits in the chunk numbered 1: 12 bytes of signature, the chunk number and
  // the chunk count, then the profile, whose data colour space is at bytes 16..19.
  constexpr std::size_t kProfileStart = 14;
  bool foreign = false;
  for (const auto& s : segments) {
    // The size test comes before payload[12] is read and also covers the colour space bytes
    // compared below. Without a usable first chunk, the segments are returned unchanged.
    if (!is_icc(s) || s.payload.size() < kProfileStart + 20 || s.payload[12] != 1) continue;
    foreign = std::memcmp(s.payload.data() + kProfileStart + 16, "RGB ", 4) != 0;
    break;
  }
  // A profile can span several chunks, so they all go together; other APP2 segments and the EXIF
  // data stay.
  if (foreign) std::erase_if(segments, is_icc);
  return segments;
}

MetadataSegment orientation_segment(std::uint16_t orientation) {
  // "Exif\0\0", a big-endian TIFF header, IFD0 at offset 8 with one SHORT entry, no next IFD.
  Bytes p = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1};
  // Tag 0x0112, type 3, count 1, then the value in the first half of its four-byte field:
  // orientation 6 is stored as 0, 6, 0, 0. The last four zeros are the next-IFD offset.
  const std::array<std::uint8_t, 16> entry = {
      0x01, 0x12, 0, 3, 0, 0, 0, 1, static_cast<std::uint8_t>(orientation >> 8),
      static_cast<std::uint8_t>(orientation & 0xFF), 0, 0, 0, 0, 0, 0};
  p.insert(p.end(), entry.begin(), entry.end());
  return {SegmentKind::App1, std::move(p)};
}

}  // namespace vamoli::optimize
