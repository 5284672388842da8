#pragma once
// A streaming ZIP writer for stored (uncompressed) members. Each member's CRC-32 and sizes are
// known before it is written, so they go into its local header and no data descriptor follows;
// the data streams straight to the sink, and only the central directory's records stay in memory.
// ZIP64 records are written where a size, an offset or the member count passes the 32-bit limits.
// Not thread-safe.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace vamoli::downloads {

class ZipSink {
 public:
  virtual ~ZipSink() = default;
  virtual Result<void> write(std::string_view bytes) = 0;
};

// A member's data: its size and CRC-32, and a way to stream it into the sink.
class ZipPayload {
 public:
  virtual ~ZipPayload() = default;
  virtual std::uint64_t size() const = 0;
  virtual std::uint32_t crc32() const = 0;
  virtual Result<void> write_to(ZipSink& sink) const = 0;
};

class ZipWriter {
 public:
  explicit ZipWriter(ZipSink& sink) : m_sink(sink) {}

  // Writes one stored member dated 1980-01-01 00:00:00, a Unix regular file with mode 0644. A
  // repeated name is refused before anything is written, and the archive stays usable; a failure
  // of the sink leaves the archive broken, and finish() then refuses.
  Result<void> add_stored(std::string_view name, const ZipPayload& payload);
  // Writes the central directory and the end records.
  Result<void> finish();

  std::uint64_t members() const { return m_entries.size(); }
  std::uint64_t bytes_written() const { return m_offset; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint64_t size;
    std::uint64_t offset;
  };
  Result<void> emit(std::string_view bytes);

  ZipSink& m_sink;
  std::vector<Entry> m_entries;
  std::set<std::string, std::less<>> m_names;
  std::uint64_t m_offset = 0;
  bool m_broken = false;
  bool m_finished = false;
};

}  // namespace vamoli::downloads
