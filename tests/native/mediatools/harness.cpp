/*
 * Supplies the video-tools tests with a private data folder, plain files and ZIP archives, SHA-256
 * digests and control over the fake CDN process. The data folder is made during static
 * initialisation, and tools_dir() checks that later paths lie inside it. FakeCdn takes its port
 * and CA from the process's greeting and afterwards steers it with JSON commands.
 */
#include "harness.h"

#include <glib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mediatools/tools.h"

namespace vamoli::testing {

namespace {

// Set before GLib first reads it: every test of this program shares one private data folder.
const std::filesystem::path kDataHome = [] {
  std::string templ = (std::filesystem::temp_directory_path() / "vamoli-mt-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  ::setenv("XDG_DATA_HOME", templ.c_str(), 1);
  // atexit() takes a plain function, so the lambda can't capture the path and reads it back from
  // the environment. A test that changed XDG_DATA_HOME would redirect this recursive delete.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv("XDG_DATA_HOME"), ignored);
  });
  return std::filesystem::path(templ);
}();

}  // namespace

std::filesystem::path tools_dir() {
  auto dir = mediatools::media_tools_dir();
  // Guards reset_tools_dir(), which deletes whatever folder is returned here: a path outside the
  // private one throws before anything is removed.
  if (!dir || !dir->string().starts_with(kDataHome.string())) throw std::runtime_error("tools folder outside the test");
  return *dir;
}

void reset_tools_dir() {
  std::error_code ignored;
  // The error_code form keeps a folder that can't be removed from throwing; one that doesn't exist
  // is no error.
  std::filesystem::remove_all(tools_dir(), ignored);
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open");
  for (const auto& member : members) {
    // The last argument 0 leaves the bytes with the caller. libzip reads them as late as
    // zip_close(), so members must stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add");
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), member.method, 0);
  }
  // The archive is compressed and written here, so a full disk or an unwritable folder shows up at
  // this point.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
}

// A file that can't be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes, bool executable) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the mode changes, because Linux refuses to run a program that is still open for
  // writing.
  out.close();
  if (executable) ::chmod(path.c_str(), 0755);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  // Two digits and the closing NUL; byte 10 becomes "0a", keeping its leading zero.
  char hex[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

FakeCdn& FakeCdn::get() {
  static FakeCdn* fake = new FakeCdn();  // lives until exit; its stdin then closes
  return *fake;
}

FakeCdn::FakeCdn() : m_process("tools-cdn.mjs", "CDN") {
  m_port = m_process.hello().at("port").get<int>();
  m_ca = m_process.hello().at("ca").get<std::string>();
}

std::string FakeCdn::url(std::string_view host, std::string_view path) const {
  return "https://" + std::string(host) + ":" + std::to_string(m_port) + std::string(path);
}

Json FakeCdn::command(const Json& command) { return m_process.command(command); }

std::vector<std::string> FakeCdn::paths() {
  std::vector<std::string> out;
  for (const auto& entry : command({{"cmd", "log"}})) out.push_back(entry.at("path").get<std::string>());
  return out;
}

}  // namespace vamoli::testing
