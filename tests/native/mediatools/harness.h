#pragma once
// Helpers of the video-tools tests: a private data folder, test-made packages and the loopback
// HTTPS fake of the content-delivery network (tests/fakes/tools-cdn.mjs).

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_process.h"
#include "framework/json.h"

namespace vamoli::testing {

// The tools folder of the tests (inside a private XDG_DATA_HOME made at start-up).
std::filesystem::path tools_dir();
void reset_tools_dir();

struct ZipMember {
  std::string name;
  std::string bytes;
  int method = 8;  // ZIP_CM_DEFLATE; 0 stores
};
// Writes a ZIP archive of the members, in order.
void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes, bool executable = false);
std::string sha256_hex(std::string_view bytes);

// Programs the packages carry: one answers -version, one always fails.
inline constexpr std::string_view kGoodProgram = "#!/bin/sh\necho 'ffmpeg version 9.9-test'\n";
inline constexpr std::string_view kBadProgram = "#!/bin/sh\nexit 1\n";

class FakeCdn {
 public:
  static FakeCdn& get();
  int port() const { return m_port; }
  const std::string& ca() const { return m_ca; }
  std::string url(std::string_view host, std::string_view path) const;
  Json command(const Json& command);
  void manifest(const std::string& text) { command({{"cmd", "manifest"}, {"text", text}}); }
  void root(const std::filesystem::path& dir) { command({{"cmd", "root"}, {"dir", dir.string()}}); }
  std::vector<std::string> paths();
  void clear() { command({{"cmd", "clear"}}); }

 private:
  FakeCdn();
  FakeProcess m_process;
  int m_port = 0;
  std::string m_ca;
};

}  // namespace vamoli::testing
