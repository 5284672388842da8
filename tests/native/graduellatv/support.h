#pragma once
// Shared pieces of the video-package tests: scratch folders, files, fake tool scripts and clips
// made by the real ffmpeg.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vamoli::testing {

struct Scratch {
  Scratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "vamoli-gtv-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = templ;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write " + path.string());
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shell script made executable.
inline std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body));
  ::chmod(path.c_str(), 0755);
  return path;
}

// Runs a shell command line; throws when it fails.
inline void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The clips of the tests, made once per program by Debian's ffmpeg.
struct Clips {
  static const Clips& get() {
    static Clips clips;
    return clips;
  }
  std::filesystem::path av;         // 3 s, 320x240 at 30 fps, H.264 + AAC
  std::filesystem::path silent;     // 3 s, 320x240 at 30000/1001, H.264, no audio
  std::filesystem::path audio_only; // 1 s sine, AAC in .m4a
  std::filesystem::path garbage;    // random-looking bytes

 private:
  Clips() {
    static Scratch dir;
    av = dir.path / "av.mp4";
    silent = dir.path / "silent.mp4";
    audio_only = dir.path / "tone.m4a";
    garbage = dir.path / "garbage.mp4";
    const std::string q = "ffmpeg -nostdin -v error -y ";
    shell(q + "-f lavfi -i testsrc=duration=3:size=320x240:rate=30 -f lavfi -i sine=frequency=440:duration=3 "
              "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + av.string());
    shell(q + "-f lavfi -i testsrc=duration=3:size=320x240:rate=30000/1001 -c:v libx264 -pix_fmt yuv420p " +
          silent.string());
    shell(q + "-f lavfi -i sine=frequency=440:duration=1 -c:a aac " + audio_only.string());
    // Random-looking but the same in every run: an AES-CTR key stream.
    shell("head -c 65536 /dev/zero | openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f "
          "-iv 00000000000000000000000000000000 > " + garbage.string());
  }
};

}  // namespace vamoli::testing
