/*
 * Writes a ZIP archive front to back without seeking: each member is a local header followed by
 * its data, and finishing appends the central directory and end records built from the remembered
 * entries. All output passes through one emit step that counts bytes, and that count supplies the
 * offsets stored in the directory. A failure once a member's output has begun marks the archive
 * broken, after which it takes no members and cannot be finished.
 */
#include "downloads/zip_writer.h"

namespace vamoli::downloads {

namespace {

// Signatures go out lowest byte first, so this one appears in the file as 50 4B 03 04.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// In a 32-bit or 16-bit field the highest value means that the real one is in a ZIP64 record. A
// real value equal to it therefore needs ZIP64 too, which is why the tests below use >= and not >.
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;

constexpr std::uint16_t kVersionStored = 10;  // 1.0
constexpr std::uint16_t kVersionZip64 = 45;   // 4.5
// The high byte names the system whose attributes are used, 3 for Unix; the low byte is free for
// the version that finish() ORs in.
constexpr std::uint16_t kMadeByUnix = 3 << 8;
constexpr std::uint16_t kFlagUtf8 = 1 << 11;
constexpr std::uint16_t kDosTime = 0;          // 00:00:00
// The year since 1980 sits above bit 9, the month above bit 5 and the day below: 0, 1 and 1 give
// (1 << 5) | 1 = 0x21.
constexpr std::uint16_t kDosDate = 0x0021;     // 1980-01-01
// The Unix mode occupies the upper 16 bits of the external attributes; 0100000 marks a regular
// file.
constexpr std::uint32_t kUnixFile0644 = 0100644u << 16;

// Builds a record field by field. Numbers are little-endian whatever the host's byte order:
// u16(0x0021) appends 21 00.
class Bytes {
 public:
  Bytes& u16(std::uint16_t v) { return put(v, 2); }
  Bytes& u32(std::uint32_t v) { return put(v, 4); }
  Bytes& u64(std::uint64_t v) { return put(v, 8); }
  Bytes& text(std::string_view t) {
    m_out.append(t);
    return *this;
  }
  const std::string& str() const { return m_out; }

 private:
  Bytes& put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) m_out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::string m_out;
};

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Tells readers that the name is UTF-8; without the flag they may read it in an older code page.
// ASCII names do not need it.
std::uint16_t flags_for(std::string_view name) { return is_ascii(name) ? 0 : kFlagUtf8; }

}  // namespace

Result<void> ZipWriter::emit(std::string_view bytes) {
  auto written = m_sink.write(bytes);
  if (!written) {
    // Part of the bytes may have reached the sink, so m_offset can no longer be relied on and the
    // archive is given up.
    m_broken = true;
    return written;
  }
  m_offset += bytes.size();
  return success();
}

Result<void> ZipWriter::add_stored(std::string_view name, const ZipPayload& payload) {
  if (m_broken || m_finished) return Error{"o arquivo ZIP não aceita mais membros"};
  // The header stores the name's length in 16 bits.
  if (name.empty() || name.size() > kMax16) return Error{"nome de membro inválido"};
  if (m_names.find(name) != m_names.end()) return Error{"nome repetido no arquivo: " + std::string(name)};

  const std::uint64_t size = payload.size();
  const bool zip64 = size >= kMax32;
  Bytes header;
  header.u32(kLocalHeader)
      .u16(zip64 ? kVersionZip64 : kVersionStored)
      .u16(flags_for(name))
      .u16(0)  // stored
      .u16(kDosTime)
      .u16(kDosDate)
      .u32(payload.crc32())
      .u32(zip64 ? kMax32 : static_cast<std::uint32_t>(size))
      .u32(zip64 ? kMax32 : static_cast<std::uint32_t>(size))
      .u16(static_cast<std::uint16_t>(name.size()))
      .u16(zip64 ? 20 : 0)
      .text(name);
  // The 20 announced above is this block: 2 bytes of id, 2 of length and two 8-byte sizes. A local
  // header must carry both sizes here.
  if (zip64) header.u16(kZip64ExtraId).u16(16).u64(size).u64(size);

  const std::uint64_t offset = m_offset;
  if (auto r = emit(header.str()); !r) return r;
  // The payload streams through a counting view of the sink, so the offsets stay right.
  struct Counting final : ZipSink {
    ZipWriter& writer;
    explicit Counting(ZipWriter& w) : writer(w) {}
    Result<void> write(std::string_view bytes) override { return writer.emit(bytes); }
  } counting(*this);
  if (auto r = payload.write_to(counting); !r) {
    // emit() sets this for sink errors, but a payload can also fail by itself, after its header
    // has gone out.
    m_broken = true;
    return r;
  }
  // Compares the bytes that arrived with the size promised in the header. For "fotos/a.jpg" the
  // header takes 30 + 11 = 41 bytes, so a 1000-byte photo must move m_offset by 1041.
  if (m_offset - offset - header.str().size() != size) {
    m_broken = true;
    return Error{"o tamanho do membro não confere"};
  }
  m_names.emplace(name);
  m_entries.push_back({std::string(name), payload.crc32(), size, offset});
  return success();
}

Result<void> ZipWriter::finish() {
  if (m_broken) return Error{"o arquivo ZIP ficou incompleto"};
  // A repeated call after success writes nothing more.
  if (m_finished) return success();

  const std::uint64_t directory_offset = m_offset;
  for (const auto& entry : m_entries) {
    const bool big_size = entry.size >= kMax32;
    const bool big_offset = entry.offset >= kMax32;
    Bytes extra;
    // Only values whose 32-bit field is at its maximum belong here, sizes before offset. A small
    // photo that starts beyond 4 GiB gets just the 8-byte offset, so its extra length is 8 + 4 =
    // 12.
    if (big_size) extra.u64(entry.size).u64(entry.size);
    if (big_offset) extra.u64(entry.offset);
    const bool zip64 = big_size || big_offset;
    Bytes record;
    record.u32(kCentralHeader)
        .u16(kMadeByUnix | (zip64 ? kVersionZip64 : 20))
        .u16(zip64 ? kVersionZip64 : kVersionStored)
        .u16(flags_for(entry.name))
        .u16(0)
        .u16(kDosTime)
        .u16(kDosDate)
        .u32(entry.crc)
        .u32(big_size ? kMax32 : static_cast<std::uint32_t>(entry.size))
        .u32(big_size ? kMax32 : static_cast<std::uint32_t>(entry.size))
        .u16(static_cast<std::uint16_t>(entry.name.size()))
        .u16(zip64 ? static_cast<std::uint16_t>(extra.str().size() + 4) : 0)
        .u16(0)  // comment
        .u16(0)  // disk
        .u16(0)  // internal attributes
        .u32(kUnixFile0644)
        .u32(big_offset ? kMax32 : static_cast<std::uint32_t>(entry.offset))
        .text(entry.name);
    if (zip64) record.u16(kZip64ExtraId).u16(static_cast<std::uint16_t>(extra.str().size())).text(extra.str());
    if (auto r = emit(record.str()); !r) return r;
  }
  const std::uint64_t directory_size = m_offset - directory_offset;
  const std::uint64_t count = m_entries.size();
  const bool zip64 = count >= kMax16 || directory_size >= kMax32 || directory_offset >= kMax32;

  Bytes end;
  if (zip64) {
    // The ZIP64 record comes first in this buffer, so it will start at the current offset, which
    // the locator after it must state.
    const std::uint64_t record_offset = m_offset;
    end.u32(kZip64EndOfCentral)
        .u64(44)  // size of the rest of this record
        .u16(kMadeByUnix | kVersionZip64)
        .u16(kVersionZip64)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(directory_size)
        .u64(directory_offset);
    end.u32(kZip64Locator).u32(0).u64(record_offset).u32(1);
  }
  // This record is written in both cases, with oversized values capped. An archive without members
  // consists of these 22 bytes alone.
  end.u32(kEndOfCentral)
      .u16(0)
      .u16(0)
      .u16(count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count))
      .u16(count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count))
      .u32(directory_size >= kMax32 ? kMax32 : static_cast<std::uint32_t>(directory_size))
      .u32(directory_offset >= kMax32 ? kMax32 : static_cast<std::uint32_t>(directory_offset))
      .u16(0);
  if (auto r = emit(end.str()); !r) return r;
  m_finished = true;
  return success();
}

}  // namespace vamoli::downloads
