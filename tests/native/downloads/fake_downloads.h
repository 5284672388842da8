#pragma once
// The loopback HTTPS fake of the download hosts (tests/fakes/downloads.mjs), run as a child
// process and driven through its standard input. One per test program, started on first use;
// starting it also makes the download client trust its certificate authority.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/allow_list.h"
#include "fake_process.h"
#include "framework/json.h"

namespace vamoli::testing {

class FakeDownloads {
 public:
  static FakeDownloads& get();

  int port() const { return m_port; }
  // "https://HOST:PORT" + path.
  std::string url(std::string_view host, std::string_view path) const;
  Json command(const Json& command);
  Json log() { return command({{"cmd", "log"}}); }
  std::vector<std::string> events();
  Json stats() { return command({{"cmd", "stats"}}); }
  void clear() { command({{"cmd", "clear"}}); }
  void fault(Json fault) { command({{"cmd", "fault"}, {"fault", std::move(fault)}}); }
  // Requests seen for a path (the query not included).
  int count(std::string_view path);

 private:
  FakeDownloads();
  FakeProcess m_process;
  int m_port = 0;
};

// The allow-list of the tests: names under .localhost reach the fake without a resolver.
const downloads::DownloadHosts& test_hosts();

// Byte i of the fake's file with the given seed.
inline unsigned char pattern_byte(std::uint64_t i, std::uint64_t seed) {
  return static_cast<unsigned char>((i * 31 + seed * 7 + (i >> 11)) & 0xFF);
}
std::string pattern(std::uint64_t size, std::uint64_t seed);

// A fresh folder, removed with what it holds.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::filesystem::path path;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Runs a program; its standard output, and its exit status through *status.
std::string run_program(const std::vector<std::string>& argv, int* status);

}  // namespace vamoli::testing
