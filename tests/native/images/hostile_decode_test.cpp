// Previews of files that lie about themselves: headers that claim huge pictures, animations of
// many large frames, files cut short. Each decode runs in a child process under an address-space
// cap a few hundred megabytes above what the test process already holds.
#include <gif_lib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "fixtures/image_fixtures.h"
#include "images/raw_render.h"
#include "support.h"

namespace vamoli::images {
namespace {

using testing::TempDir;

// What the decode answered, run in a child whose address space may grow by at most `headroom`.
std::string decode_capped(const std::string& path, std::uint32_t long_side, std::size_t headroom = 300u << 20) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::ifstream status("/proc/self/status");
    std::size_t vm_kb = 0;
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmSize:")) vm_kb = std::stoull(line.substr(7));
    const rlimit cap{vm_kb * 1024 + headroom, vm_kb * 1024 + headroom};
    ::setrlimit(RLIMIT_AS, &cap);
    auto jpeg = raw_to_jpeg(path, long_side, 82);
    const std::string answer = jpeg ? "ok" : jpeg.error().message;
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "(killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  return answer;
}

std::string png_chunk(const char* type, const std::string& data) {
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  std::string body = std::string(type, 4) + data;
  return be32(static_cast<std::uint32_t>(data.size())) + body +
         be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG that claims 20000 x 20000 RGB pixels and holds a few bytes of them.
std::string lying_png() {
  std::string ihdr = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0};
  std::string raw(1000, '\0');
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string idat(size, '\0');
  compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  idat.resize(size);
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// A TIFF that claims 20000 x 20000 RGB pixels in one strip of 1.2 GB and holds none of them.
std::string lying_tiff() {
  std::string out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](std::uint16_t v) { out.push_back(char(v)), out.push_back(char(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { u16(std::uint16_t(v)), u16(std::uint16_t(v >> 16)); };
  const std::uint32_t entries[][3] = {{256, 4, 20000}, {257, 4, 20000}, {258, 3, 8},   {259, 3, 1},
                                      {262, 3, 2},     {273, 4, 8},     {277, 3, 3},   {278, 4, 20000},
                                      {279, 4, 1200000000}};
  u16(9);
  for (const auto& e : entries) u16(std::uint16_t(e[0])), u16(std::uint16_t(e[1])), u32(1), u32(e[2]);
  u32(0);
  return out;
}

int gif_write(GifFileType* gif, const GifByteType* data, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  return size;
}

// An animation on a width x height screen: a first frame of one colour, then `more` frames of the
// other, each covering the whole screen.
std::string animation(int width, int height, int more) {
  auto frame_bytes = [&](int colour) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, gif_write, &error);
    GifColorType colours[2] = {{30, 30, 30}, {250, 250, 250}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(gif, width, height, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(width), static_cast<GifPixelType>(colour));
    for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
  };
  const std::string first = frame_bytes(0), other = frame_bytes(1);
  // Header, screen and its two-colour table come first; the trailer ";" last.
  const std::size_t head = 13 + 6;
  std::string out = first.substr(0, first.size() - 1);
  for (int i = 0; i < more; ++i) out += other.substr(head, other.size() - head - 1);
  return out + ";";
}

TEST(HostileDecode, LyingHeadersFailBeforeAllocatingWhatTheyClaim) {
  TempDir tmp;
  testing::write_file(tmp / "lie.png", lying_png());
  testing::write_file(tmp / "lie.tif", lying_tiff());
  testing::write_file(tmp / "cut.gif", std::string("GIF89a\x0a\x00\x0a\x00\x00\x00\x00", 13));
  for (const char* name : {"lie.png", "lie.tif", "cut.gif"}) {
    SCOPED_TRACE(name);
    const auto answer = decode_capped(tmp / name, 512);
    EXPECT_TRUE(answer.starts_with("Não foi possível decodificar o RAW: ")) << answer;
    EXPECT_EQ(answer.find("memória"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("basic_string"), std::string::npos) << answer;
  }
}

TEST(HostileDecode, AnimationsDecodeOnlyTheirFirstFrameWithinBoundedMemory) {
  TempDir tmp;
  // 40 frames of 8000 x 8000: decoding them all took 2.7 GB.
  testing::write_file(tmp / "big.gif", animation(8000, 8000, 39));
  EXPECT_EQ(decode_capped(tmp / "big.gif", 512), "ok");

  // The preview shows the first frame (dark), not a later one (light).
  testing::write_file(tmp / "small.gif", animation(64, 48, 3));
  auto jpeg = raw_to_jpeg(tmp / "small.gif", 64, 90);
  ASSERT_TRUE(jpeg) << jpeg.error().message;
  testing::write_file(tmp / "small.jpg", *jpeg);
  auto image = decode_image_file(tmp / "small.jpg", "jpg");
  ASSERT_TRUE(image);
  EXPECT_LT(image->pixels[image->pixels.size() / 2], 60);
}

}  // namespace
}  // namespace vamoli::images
