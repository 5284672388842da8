/*
 * Supports the download tests with a fake server in a helper process, predictable file contents,
 * scratch directories and a way to run programs. The server's greeting supplies the port that url
 * builds on and the certificate file published through the environment; later commands query the
 * same process.
 */
#include "fake_downloads.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Handed to the spawned program so that it inherits this process's environment.
extern char** environ;

namespace vamoli::testing {

// The first call starts the server process, and later calls share it.
FakeDownloads& FakeDownloads::get() {
  static FakeDownloads* fake = new FakeDownloads();  // lives until exit; its stdin then closes
  return *fake;
}

// The greeting must hold both port and ca, since at() throws on a missing key. The variable
// replaces any earlier value and has to be set before the code under test reads it.
FakeDownloads::FakeDownloads() : m_process("downloads.mjs", "downloads") {
  m_port = m_process.hello().at("port").get<int>();
  ::setenv("VAMOLI_TEST_CA_FILE", m_process.hello().at("ca").get<std::string>().c_str(), 1);
}

// The path must bring its own leading slash.
std::string FakeDownloads::url(std::string_view host, std::string_view path) const {
  return "https://" + std::string(host) + ":" + std::to_string(m_port) + std::string(path);
}

Json FakeDownloads::command(const Json& command) { return m_process.command(command); }

std::vector<std::string> FakeDownloads::events() {
  return command({{"cmd", "events"}}).get<std::vector<std::string>>();
}

// Fetches the log on each call and counts entries whose path matches exactly, not by prefix.
int FakeDownloads::count(std::string_view path) {
  int n = 0;
  for (const auto& entry : log())
    if (entry.at("path").get<std::string>() == path) ++n;
  return n;
}

const downloads::DownloadHosts& test_hosts() {
  static const downloads::DownloadHosts hosts{"vamoli.localhost", "graduella.localhost", "storage.localhost",
                                              "cdn.localhost"};
  return hosts;
}

// Each byte depends only on its index and the seed, so a test can check any part without the
// whole.
std::string pattern(std::uint64_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) out[i] = static_cast<char>(pattern_byte(i, seed));
  return out;
}

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string.
  std::string templ = (std::filesystem::temp_directory_path() / "vamoli-dl-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = templ;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns what the program writes to standard output; its standard error is left alone. The first
// argument is the program, looked up on PATH, so args must not be empty.
std::string run_program(const std::vector<std::string>& args, int* status) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 1 survives the exec, while O_CLOEXEC closes both original pipe ends in
  // the child.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("spawn " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The parent's write end must already be closed, or read would never report the end.
  std::string text;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  // Waiting comes after reading: a child blocked on a full pipe would never exit.
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // A program ended by a signal has no exit code and gives -1.
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

}  // namespace vamoli::testing
