// The streaming ZIP writer, checked by readers that are not ours: Python's zipfile, unzip -t and
// zipinfo.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "downloads/fetch.h"
#include "downloads/zip_writer.h"
#include "fake_downloads.h"

namespace vamoli::downloads {
namespace {

using testing::run_program;
using testing::ScratchDir;

// A sink on a real file that can play a full disk. The constructor does not check the descriptor,
// so a failed open shows up as the error of the first write.
class FileSink final : public ZipSink {
 public:
  explicit FileSink(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~FileSink() override { ::close(m_fd); }
  Result<void> write(std::string_view bytes) override {
    // The limit is tested before anything is written, so a refused write leaves the file and
    // m_written as they were. With a limit of 100 and 90 bytes written, 10 more pass and 11 are
    // refused whole; a smaller write after a refusal can still succeed. A negative limit means
    // none.
    if (m_fail_after >= 0 && m_written + bytes.size() > static_cast<std::uint64_t>(m_fail_after))
      return Error{"No space left on device"};
    // A short write counts as a failure and is not resumed, so m_written covers complete writes
    // alone.
    if (::write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return Error{"write"};
    m_written += bytes.size();
    return success();
  }
  void fail_after(long long bytes) { m_fail_after = bytes; }

 private:
  int m_fd;
  std::uint64_t m_written = 0;
  long long m_fail_after = -1;
};

// One shared 1 MiB block, built on first use. SparseFileSink recognises it by its address, so
// callers must pass this very object on; a copy of it would be written out as ordinary data.
const std::string& zero_block() {
  static const std::string block(1 << 20, '\0');
  return block;
}

// Writes headers where they belong and leaves a hole wherever a payload hands it the shared block
// of zeros, so an archive past 4 GiB costs no disk space and little time.
class SparseFileSink final : public ZipSink {
 public:
  explicit SparseFileSink(const std::filesystem::path& path)
      : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~SparseFileSink() override { ::close(m_fd); }
  Result<void> write(std::string_view bytes) override {
    // The test compares addresses, not contents. Zeros from any other buffer are written normally,
    // at the offset that m_position gives.
    if (bytes.data() != zero_block().data() &&
        ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_position)) != static_cast<ssize_t>(bytes.size()))
      return Error{"pwrite"};
    // The position moves on for skipped blocks too, so the next pwrite lands behind the hole. The
    // file system reads the hole back as zeros, which is what the payload's CRC was computed over.
    m_position += bytes.size();
    return success();
  }
  std::uint64_t position() const { return m_position; }

 private:
  int m_fd;
  std::uint64_t m_position = 0;
};

// A payload held in memory. Size and CRC must describe exactly the bytes that write_to sends,
// because the local header states both ahead of the data.
class TextPayload final : public ZipPayload {
 public:
  explicit TextPayload(std::string text) : m_text(std::move(text)) {}
  std::uint64_t size() const override { return m_text.size(); }
  std::uint32_t crc32() const override {
    return static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(m_text.data()), m_text.size()));
  }
  Result<void> write_to(ZipSink& sink) const override { return sink.write(m_text); }

 private:
  std::string m_text;
};

class ZeroPayload final : public ZipPayload {
 public:
  explicit ZeroPayload(std::uint64_t size) : m_size(size) {}
  std::uint64_t size() const override { return m_size; }
  // Computes the CRC of m_size zeros without running over them all: the CRC of one block is taken
  // once and then appended arithmetically. Starting at 0, the CRC of no bytes, makes an empty
  // payload come out right.
  std::uint32_t crc32() const override {
    const auto& block = zero_block();
    const uLong block_crc = ::crc32_z(0, reinterpret_cast<const Bytef*>(block.data()), block.size());
    uLong crc = 0;
    std::uint64_t left = m_size;
    // For 4 GiB + 16 bytes this takes 4096 steps and leaves 16 bytes for the last call. The
    // remainder is smaller than a block, so the block has enough zeros to supply it.
    for (; left >= block.size(); left -= block.size()) crc = ::crc32_combine(crc, block_crc, static_cast<z_off_t>(block.size()));
    return static_cast<std::uint32_t>(::crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), left));
  }
  Result<void> write_to(ZipSink& sink) const override {
    const auto& block = zero_block();
    std::uint64_t left = m_size;
    // Full blocks are handed over as the shared object itself, which lets SparseFileSink skip
    // them. The first failed write ends the loop and is returned.
    for (; left >= block.size(); left -= block.size())
      if (auto r = sink.write(block); !r) return r;
    // The tail is a fresh string with its own address, so these zeros are really written: 16 bytes
    // for the 4 GiB + 16 case, an empty write when the size is a multiple of the block.
    return sink.write(std::string(left, '\0'));
  }

 private:
  std::uint64_t m_size;
};

// Runs the checking script on the archive and parses what it prints as JSON. Extra arguments go
// behind the archive path. A nonzero exit status is recorded as a test failure with the output
// attached, but parsing still goes ahead.
Json python_view(const std::filesystem::path& archive, std::vector<std::string> extra = {}) {
  std::vector<std::string> argv{"python3", std::string(VAMOLI_TEST_DIR) + "/check_zip.py", archive.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  int status = -1;
  auto out = run_program(argv, &status);
  EXPECT_EQ(status, 0) << out;
  return Json::parse(out);
}

// The status starts at -1, so a run that leaves it unset does not look like success. The program's
// output is copied out when the caller passes a string for it.
int exit_status(std::vector<std::string> argv, std::string* out = nullptr) {
  int status = -1;
  auto text = run_program(argv, &status);
  if (out != nullptr) *out = text;
  return status;
}

// Gives two lowercase digits per byte, the form the script's digests are compared in.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  // Two hex digits and the terminator that snprintf adds.
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(ZipWriter, MembersAsIndependentReadersSeeThem) {
  ScratchDir dir;
  auto path = dir.path / "a.zip";
  const std::string photo = testing::pattern(70'000, 3);
  {
    // The sink is declared before the writer, which keeps using it until finish, and both are gone
    // before the outside readers open the file.
    FileSink sink(path);
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.add_stored("fotos/IMG_1.jpg", TextPayload(photo)));
    ASSERT_TRUE(zip.add_stored("fotos/formatura ção.jpg", TextPayload("acentos")));
    ASSERT_TRUE(zip.add_stored("fotos/vazio.jpg", TextPayload("")));
    ASSERT_TRUE(zip.finish());
  }
  auto view = python_view(path, {"--test", "--read", "fotos/IMG_1.jpg", "fotos/formatura ção.jpg"});
  ASSERT_EQ(view["count"], 3);
  EXPECT_TRUE(view["bad"].is_null());
  const auto& entries = view["entries"];
  EXPECT_EQ(entries[0]["name"], "fotos/IMG_1.jpg");
  EXPECT_EQ(entries[1]["name"], "fotos/formatura ção.jpg");
  EXPECT_EQ(entries[2]["name"], "fotos/vazio.jpg");
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry["name"].get<std::string>());
    EXPECT_EQ(entry["method"], 0);  // stored
    EXPECT_EQ(entry["size"], entry["compressed"]);
    // 1 January 1980 is the earliest date the ZIP time fields can hold; a fixed date keeps the
    // archive independent of the clock.
    EXPECT_EQ(entry["date_time"], Json::parse("[1980,1,1,0,0,0]"));
    // The upper 16 bits of the external attributes hold the Unix mode: octal 100644 is a regular
    // file with rw-r--r--, which zipinfo shows again below.
    EXPECT_EQ(entry["external_attr"], 0100644u << 16);
    EXPECT_EQ(entry["create_system"], 3);  // Unix, so extractors apply the mode
    EXPECT_EQ(entry["flag_bits"].get<int>() & 0x8, 0);  // sizes in the local header, no descriptor
  }
  // Bit 11 declares the name to be UTF-8. It stays clear for a plain ASCII name and is set for the
  // one with accents.
  EXPECT_EQ(entries[0]["flag_bits"].get<int>() & 0x800, 0);
  EXPECT_EQ(entries[1]["flag_bits"].get<int>() & 0x800, 0x800);  // UTF-8 name
  EXPECT_EQ(view["sha256"]["fotos/IMG_1.jpg"], sha256_hex(photo));

  // The local header carries the CRC and sizes itself.
  auto bytes = testing::read_file(path);
  // Reads four bytes as a little-endian number. The cast through unsigned char matters: a negative
  // char would be sign-extended and fill the upper bits with ones.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  // The first member starts at byte 0 of the archive, so the fixed header offsets apply directly:
  // CRC at 14, compressed size at 18, full size at 22.
  EXPECT_EQ(u32(14), entries[0]["crc"].get<std::uint32_t>());
  EXPECT_EQ(u32(18), 70'000u);
  EXPECT_EQ(u32(22), 70'000u);

  std::string listing;
  EXPECT_EQ(exit_status({"unzip", "-tqq", path.string()}), 0);
  EXPECT_EQ(exit_status({"zipinfo", path.string()}, &listing), 0);
  EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
  EXPECT_NE(listing.find("unx"), std::string::npos) << listing;
  EXPECT_NE(listing.find("stor 80-Jan-01 00:00 fotos/IMG_1.jpg"), std::string::npos) << listing;
}

TEST(ZipWriter, EmptyArchiveIsTheBareEndRecord) {
  ScratchDir dir;
  auto path = dir.path / "empty.zip";
  {
    FileSink sink(path);
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.finish());
  }
  // With no members there is no central directory, just the end record, which is 22 bytes long
  // without a comment.
  EXPECT_EQ(std::filesystem::file_size(path), 22u);
  EXPECT_EQ(python_view(path)["count"], 0);
}

TEST(ZipWriter, RepeatedNameIsRefusedAndTheArchiveStaysUsable) {
  ScratchDir dir;
  auto path = dir.path / "dup.zip";
  {
    FileSink sink(path);
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.add_stored("fotos/c.jpg", TextPayload("one")));
    auto again = zip.add_stored("fotos/c.jpg", TextPayload("two"));
    // A refusal for the name is unlike a failed sink: the writer goes on accepting members, and
    // the final count of 2 shows that the refused one left no entry.
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("fotos/c.jpg"), std::string::npos);
    ASSERT_TRUE(zip.add_stored("fotos/C.jpg", TextPayload("three")));  // names compare exactly
    ASSERT_TRUE(zip.finish());
  }
  auto view = python_view(path, {"--test"});
  EXPECT_EQ(view["count"], 2);
  EXPECT_TRUE(view["bad"].is_null());
}

// A failed write can leave half a member behind, so the writer has to stay failed from then on.
TEST(ZipWriter, FailedSinkBreaksTheArchive) {
  ScratchDir dir;
  FileSink sink(dir.path / "broken.zip");
  sink.fail_after(100);
  ZipWriter zip(sink);
  ASSERT_TRUE(zip.add_stored("a", TextPayload("x")));
  // The payload arrives as one write of 200 bytes, over the limit of 100 by itself, whatever the
  // headers take.
  EXPECT_FALSE(zip.add_stored("b", TextPayload(std::string(200, 'y'))));
  // A refused write does not use up the sink's limit, so small writes could fit again. The refusal
  // has to come from the writer remembering the earlier failure.
  EXPECT_FALSE(zip.add_stored("c", TextPayload("z")));
  EXPECT_FALSE(zip.finish());
}

TEST(ZipWriter, Zip64ForMoreThan65534Members) {
  ScratchDir dir;
  auto path = dir.path / "many.zip";
  // The classic end record counts members in 16 bits, and 65,535 there is the ZIP64 marker. Cut to
  // 16 bits, 65,537 would read as 1, so a lost ZIP64 record shows in the count.
  constexpr int kMembers = 65'537;
  {
    FileSink sink(path);
    ZipWriter zip(sink);
    TextPayload one("1");
    for (int i = 0; i < kMembers; ++i) ASSERT_TRUE(zip.add_stored("f/" + std::to_string(i), one));
    ASSERT_TRUE(zip.finish());
  }
  auto view = python_view(path, {"--test"});
  EXPECT_EQ(view["count"], kMembers);
  EXPECT_TRUE(view["bad"].is_null());
  // The script's list is abridged here: index 5 holds the last member, f/65536.
  EXPECT_EQ(view["entries"][5]["name"], "f/" + std::to_string(kMembers - 1));
  EXPECT_EQ(exit_status({"unzip", "-tqq", path.string()}), 0);
}

TEST(ZipWriter, Zip64ForSizesAndOffsetsPast4GiB) {
  ScratchDir dir;
  auto path = dir.path / "big.zip";
  // Cut to 32 bits this size would read as 16. The member behind it also starts past 4 GiB, so the
  // size and the offset each need their ZIP64 form.
  const std::uint64_t big = 0x1'0000'0010;  // 4 GiB + 16
  {
    SparseFileSink sink(path);
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.add_stored("fotos/a.jpg", TextPayload("first")));
    ASSERT_TRUE(zip.add_stored("fotos/big.bin", ZeroPayload(big)));
    ASSERT_TRUE(zip.add_stored("fotos/after.jpg", TextPayload("after the limit")));
    ASSERT_TRUE(zip.finish());
    EXPECT_GT(sink.position(), big);
  }
  // The small members on both sides of the big one are read back, without the full test that would
  // have to run through 4 GiB of zeros.
  auto view = python_view(path, {"--read", "fotos/a.jpg", "fotos/after.jpg"});
  ASSERT_EQ(view["count"], 3);
  EXPECT_EQ(view["entries"][1]["size"], big);
  EXPECT_GT(view["entries"][2]["offset"].get<std::uint64_t>(), 0xFFFFFFFFu);
  EXPECT_EQ(view["sha256"]["fotos/a.jpg"], sha256_hex("first"));
  EXPECT_EQ(view["sha256"]["fotos/after.jpg"], sha256_hex("after the limit"));
  std::string listing;
  EXPECT_EQ(exit_status({"unzip", "-l", path.string()}, &listing), 0);
  // The big size in decimal, 4,294,967,296 + 16.
  EXPECT_NE(listing.find("4294967312"), std::string::npos) << listing;
  EXPECT_EQ(exit_status({"zipinfo", path.string()}), 0);
}

}  // namespace
}  // namespace vamoli::downloads
